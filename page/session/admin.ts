// The admin view's state and operations: pending registrations, the people with access, and the
// approvals. The page checks no role; the service's answers decide what shows.
import { signal } from '@preact/signals';
import type { Api, RegistrationRecord, UserRecord } from '../wire/api';
import { asText } from '../wire/values';

export interface AdminEnv {
  api(): Api;
  confirm(text: string): boolean;
  /** False once the view is gone: answers arriving later change nothing. */
  alive(): boolean;
}

export function createAdminStore(env: AdminEnv) {
  return {
    env,
    pendingUsers: signal<RegistrationRecord[]>([]),
    approvedHumans: signal<UserRecord[]>([]),
    loading: signal(true),
    toast: signal(''),
    /** The service's reason for refusing this user the lists, when it gave one. */
    refusal: signal(''),
  };
}

export type AdminStore = ReturnType<typeof createAdminStore>;

function noteRefusal(store: AdminStore, error: string | undefined): void {
  if (error) store.refusal.value = error;
}

export async function loadPending(store: AdminStore): Promise<void> {
  // A view that has gone asks for nothing more (an approval's reloads may outlive it).
  if (!store.env.alive()) return;
  try {
    const answer = await store.env.api().getPending();
    if (!store.env.alive()) return;
    if (answer.ok) store.pendingUsers.value = answer.data;
    else noteRefusal(store, answer.error);
  } catch (err) {
    console.log('Failed to fetch pending:', err);
  }
}

export async function loadPeople(store: AdminStore): Promise<void> {
  if (!store.env.alive()) return;
  try {
    const answer = await store.env.api().getUsers();
    if (!store.env.alive()) return;
    if (answer.ok) store.approvedHumans.value = answer.data.filter((u) => u.type === 'human');
    else noteRefusal(store, answer.error);
  } catch (err) {
    console.log('Failed to fetch users:', err);
  } finally {
    store.loading.value = false;
  }
}

/** Both lists load at once; neither waits for the other. */
export function startAdmin(store: AdminStore): void {
  void loadPending(store);
  void loadPeople(store);
}

const NO_ANSWER = 'the service did not answer';

function failure(error: string | undefined, status: number): string {
  return `❌ Error: ${error || `refused (status ${status})`}`;
}

/** Registrations whose decision is on its way: a second click would only be refused. */
const deciding = new WeakSet<RegistrationRecord>();

/**
 * Sends one decision and tells its outcome. Every answer reloads the pending list: a refusal
 * mostly means that another admin has decided first, and that card must not stay behind.
 */
async function decide(store: AdminStore, reg: RegistrationRecord, approving: boolean): Promise<void> {
  if (deciding.has(reg)) return;
  deciding.add(reg);
  const act = approving ? 'approve' : 'reject';
  try {
    const answer = await store.env.api()[act](reg.id!);
    if (!store.env.alive()) return;
    store.toast.value = answer.ok ? `${approving ? '✅ Approved' : '🚫 Rejected'} ${asText(reg.name)}` : failure(answer.error, answer.status);
    await loadPending(store);
    if (approving) await loadPeople(store);
  } catch (err) {
    console.log(`Failed to ${act}:`, err);
    if (store.env.alive()) store.toast.value = `❌ Error: ${NO_ANSWER}`;
  } finally {
    deciding.delete(reg);
  }
}

export async function approve(store: AdminStore, reg: RegistrationRecord): Promise<void> {
  if (reg.id !== undefined) await decide(store, reg, true);
}

export async function reject(store: AdminStore, reg: RegistrationRecord): Promise<void> {
  if (reg.id !== undefined && store.env.confirm(`Reject and delete ${asText(reg.name)}?`)) await decide(store, reg, false);
}

/**
 * Presence as shown in the people list. The service's `online` flag says it; a user record's
 * `status` is the account's state, and counts only from a service that sends no flag.
 */
export function presenceOf(user: UserRecord): { text: string; online: boolean } {
  if (typeof user.online === 'boolean') return { text: user.online ? 'online' : 'offline', online: user.online };
  const status = asText(user.status);
  return { text: status, online: status === 'online' };
}
