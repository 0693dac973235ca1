// Blocking users: their messages stay in the timeline's list but show as placeholders.
import type { Id } from '../../chat/message';
import { KEY_BLOCKED, type ChatStore } from '../../chat/store';
import { isId } from '../../wire/values';

export function isBlocked(store: ChatStore, userId: Id | undefined): boolean {
  return userId !== undefined && store.blockedUsers.value.has(String(userId));
}

function keep(store: ChatStore, set: Set<string>): void {
  store.blockedUsers.value = set;
  store.env.writeStored(KEY_BLOCKED, JSON.stringify([...set]));
}

/** Run once when the chat view starts; until it answers, the stored set is used. */
export async function loadBlockedUsers(store: ChatStore): Promise<void> {
  try {
    const answer = await store.env.api().getBlocked();
    if (!answer.ok) return;
    const ids = answer.data.filter((v) => isId(v)).map(String);
    keep(store, new Set(ids));
  } catch (err) {
    console.log('[block] load error:', err);
  }
}

export async function toggleBlock(store: ChatStore, userId: Id): Promise<void> {
  const unblock = isBlocked(store, userId);
  // The menu the request came from; another opened meanwhile stays.
  const menu = store.contextMenu.value;
  try {
    const answer = await store.env.api().block(userId, unblock ? 'unblock' : 'block');
    if (answer.ok) {
      const next = new Set(store.blockedUsers.value);
      next[unblock ? 'delete' : 'add'](String(userId));
      keep(store, next);
    }
  } catch (err) {
    console.log('[block] error:', err);
  } finally {
    if (store.contextMenu.value === menu) store.contextMenu.value = null;
  }
}
