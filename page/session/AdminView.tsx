// The admin view: pending registrations to approve or reject, and the people who have access.
import { useEffect, useState } from 'preact/hooks';
import { Api, type RegistrationRecord, type UserRecord } from '../wire/api';
import { approve, createAdminStore, presenceOf, reject, startAdmin, type AdminStore } from './admin';
import { useLifetime } from '../app/lifetime';
import { asId, asText, isFilled } from '../wire/values';

export interface AdminViewProps {
  apiKey: string;
  serverUrl: string;
  onBack: () => void;
  /** Tests hand in their own; the view makes one from the session otherwise. */
  api?: Api;
}

function registeredAt(createdAt: unknown): string {
  const at = new Date(typeof createdAt === 'number' ? createdAt * 1000 : NaN);
  // A time no date can hold reads as none, not as "Invalid Date".
  return Number.isNaN(at.getTime()) ? '' : at.toLocaleString();
}

function PendingCard({ store, reg }: { store: AdminStore; reg: RegistrationRecord }) {
  const name = asText(reg.name);
  return (
    <div class="user-card">
      {isFilled(reg.photo_url) ? (
        <img class="avatar" src={reg.photo_url} alt="" />
      ) : (
        <div class="avatar placeholder" aria-hidden="true">
          {[...name][0] ?? ''}
        </div>
      )}
      <div class="info">
        <div class="name-line">
          <strong>{name}</strong>
          {isFilled(reg.telegram_username) && (
            <span class="username">@{reg.telegram_username}</span>
          )}
        </div>
        <div class="meta">Registered: {registeredAt(reg.created_at)}</div>
      </div>
      <div class="actions">
        <button class="approve" onClick={() => void approve(store, reg)}>
          ✅ Approve
        </button>
        <button class="reject" onClick={() => void reject(store, reg)}>
          🚫 Reject
        </button>
      </div>
    </div>
  );
}

function PersonCard({ user }: { user: UserRecord }) {
  const presence = presenceOf(user);
  return (
    <div class="user-card small">
      <div class="info">
        <strong>{asText(user.name)}</strong> — {asText(user.role)}
      </div>
      <span class={presence.online ? 'status online' : 'status'}>{presence.text}</span>
    </div>
  );
}

export function AdminView({ apiKey, serverUrl, onBack, api }: AdminViewProps) {
  const lifetime = useLifetime();
  const [store] = useState(() =>
    createAdminStore({
      api: () => api ?? new Api({ serverUrl, apiKey }),
      confirm: (text) => window.confirm(text),
      alive: () => !lifetime.disposed,
    }),
  );
  useEffect(() => startAdmin(store), [store]);

  const pending = store.pendingUsers.value;
  const people = store.approvedHumans.value;
  const toast = store.toast.value;
  const failed = toast.startsWith('❌');
  return (
    <div class="admin">
      <div class="header">
        <button class="back" onClick={onBack}>
          ← Back to Chat
        </button>
        <h1>🤖👩 nestWarden Admin</h1>
      </div>
      {store.refusal.value && (
        <div class="refusal" role="alert">
          ⛔ {store.refusal.value}
        </div>
      )}
      {toast && (
        <div class={failed ? 'toast error' : 'toast'} role={failed ? 'alert' : 'status'}>
          {toast}
        </div>
      )}
      <section>
        <h2>⏳ Pending Approval ({pending.length})</h2>
        {pending.length === 0 ? (
          <p class="empty">No pending registrations</p>
        ) : (
          pending.map((reg, i) => <PendingCard key={`${asId(reg.id) ?? ''}-${i}`} store={store} reg={reg} />)
        )}
      </section>
      <section>
        <h2>👥 Approved Humans ({people.length})</h2>
        {store.loading.value ? (
          <p class="empty">Loading...</p>
        ) : (
          people.map((u, i) => <PersonCard key={`${asId(u.id) ?? ''}-${i}`} user={u} />)
        )}
      </section>
    </div>
  );
}
