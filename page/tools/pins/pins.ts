// The current channel's pins: loading them after each selection, pinning and unpinning, and
// what the pinned bar shows.
import { contentOf, senderNameOf, seqOf, type ChatMessage, type Fields, type Id } from '../../chat/message';
import type { ChannelRecord, ChatStore } from '../../chat/store';
import { previewOf } from '../../chat/format';
import { latestTurns } from '../../app/latest';
import { isRecord } from '../../wire/values';

// The channel whose pins the store holds, so a selection never shows another channel's pins.
const pinsChannelOf = new WeakMap<ChatStore, Id>();
// The latest load of each store: an earlier one answering after it would bring back older pins.
const loads = latestTurns();

function setPins(store: ChatStore, channel: Id, pins: Fields[]): void {
  pinsChannelOf.set(store, channel);
  store.pinnedMessages.value = pins;
  store.pinnedSeqs.value = new Set(pins.map(seqOf).filter((s) => s !== 0));
}

function clearPins(store: ChatStore): void {
  pinsChannelOf.delete(store);
  if (store.pinnedMessages.value.length > 0) store.pinnedMessages.value = [];
  if (store.pinnedSeqs.value.size > 0) store.pinnedSeqs.value = new Set();
}

export async function loadPins(store: ChatStore): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel) {
    clearPins(store);
    return;
  }
  const id = channel.id;
  // Pins held for another channel are not this channel's, whatever its own request brings.
  if (pinsChannelOf.has(store) && pinsChannelOf.get(store) !== id) clearPins(store);
  const load = loads.next(store);
  try {
    const answer = await store.env.api().getPins(id);
    // An answer for a channel that is no longer shown belongs to nobody.
    if (store.currentChannel.value?.id !== id || !loads.isLatest(store, load)) return;
    if (answer.ok) setPins(store, id, answer.data.filter(isRecord));
  } catch (err) {
    console.log('Failed to fetch pins:', err);
  }
}

/** Loads the pins of every newly selected channel once its history has settled. */
export function loadPinsAfterSelect(store: ChatStore): void {
  store.internal.afterSelect.push((_channel: ChannelRecord) => void loadPins(store));
}

export async function pinMessage(store: ChatStore, seq: number): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel || !seq) return;
  try {
    await store.env.api().pin(channel.id, seq);
  } catch (err) {
    console.log('Pin error:', err);
    return;
  }
  await loadPins(store);
}

export async function unpinMessage(store: ChatStore, seq: number): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel || !seq) return;
  try {
    await store.env.api().unpin(channel.id, seq);
  } catch (err) {
    console.log('Unpin error:', err);
    return;
  }
  await loadPins(store);
}

export function isPinned(store: ChatStore, msg: ChatMessage): boolean {
  return store.pinnedSeqs.value.has(seqOf(msg));
}

/** The context menu's Pin / Unpin. */
export function togglePin(store: ChatStore, msg: ChatMessage): Promise<void> {
  const seq = seqOf(msg);
  return isPinned(store, msg) ? unpinMessage(store, seq) : pinMessage(store, seq);
}

/** "1 pinned message", "3 pinned messages". */
export function pinCountText(n: number): string {
  return `${n} pinned message${n === 1 ? '' : 's'}`;
}

/** The collapsed bar's preview: the last pin in the service's order. */
export function pinPreview(pins: Fields[]): { name: string; text: string } | null {
  const last = pins[pins.length - 1];
  if (!last) return null;
  return { name: senderNameOf(last), text: previewOf(contentOf(last), 'pinBanner') };
}
