// Select mode: several messages chosen at once for forwarding, deleting or copying.
import { actsOnService, deleteOnService, isOwn } from '../../chat/actions';
import { contentOf, senderIdOf, senderNameOf, seqOf, type ChatMessage } from '../../chat/message';
import { isBlocked } from '../block/blocking';
import { copyQuietly, type ChatStore } from '../../chat/store';

export function startSelect(store: ChatStore, msg: ChatMessage): void {
  store.selectMode.value = true;
  store.selectedSeqs.value = new Set([seqOf(msg)]);
}

export function toggleSelected(store: ChatStore, msg: ChatMessage): void {
  if (!store.selectMode.value || !actsOnService(msg)) return;
  const seq = seqOf(msg);
  const next = new Set(store.selectedSeqs.value);
  if (!next.delete(seq)) next.add(seq);
  store.selectedSeqs.value = next;
}

export function exitSelectMode(store: ChatStore): void {
  store.selectMode.value = false;
  if (store.selectedSeqs.value.size > 0) store.selectedSeqs.value = new Set();
}

/** The selected records of the timeline, in its order; a blocked user's, now hidden, are left out. */
export function selectedMessages(store: ChatStore): ChatMessage[] {
  const chosen = store.selectedSeqs.value;
  return store.messages.value.filter(
    (m) => actsOnService(m) && chosen.has(seqOf(m)) && !isBlocked(store, senderIdOf(m)),
  );
}

export function forwardSelected(store: ChatStore): void {
  const list = selectedMessages(store);
  if (list.length === 0) return;
  store.forwardMessages.value = list;
  exitSelectMode(store);
}

/** "Ann: hi", one line per message. */
export function copyLines(list: readonly ChatMessage[]): string {
  return list.map((m) => `${senderNameOf(m)}: ${contentOf(m)}`).join('\n');
}

export async function copySelected(store: ChatStore): Promise<void> {
  const text = copyLines(selectedMessages(store));
  exitSelectMode(store);
  await copyQuietly(store, text);
}

/**
 * Deletes the user's own selected messages on the service, one after the other. Messages of
 * others cannot be deleted; the user is told how many of those were left, and how many of their
 * own the service refused.
 */
export async function deleteSelected(store: ChatStore): Promise<void> {
  const list = selectedMessages(store);
  const count = list.length;
  if (count === 0 || !store.env.page.confirm(`Delete ${count} selected messages?`)) return;
  const own = list.filter((m) => isOwn(store, m));
  const others = list.length - own.length;
  exitSelectMode(store);
  let refused = 0;
  for (const msg of own) {
    // Failures are counted for one report, not alerted one by one.
    if ((await deleteOnService(store, msg)) !== null) refused++;
  }
  const notes: string[] = [];
  if (others > 0) {
    notes.push(
      others === 1
        ? '1 selected message was not deleted: it was sent by someone else.'
        : `${others} selected messages were not deleted: they were sent by others.`,
    );
  }
  if (refused > 0) notes.push(`Failed to delete ${refused} of your ${own.length} selected messages.`);
  if (notes.length > 0) store.env.page.alert(notes.join('\n'));
}
