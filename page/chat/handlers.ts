// Realtime event handlers of the chat view. They only change the store.
import {
  clearTyping,
  mentionsUser,
  noteTyping,
  showMessageNotification,
  startTitleBlink,
  updateTitle,
} from './attention';
import { channelRecordOf, channelRecordsOf, forgetChannel, selectChannel } from './channels';
import { channelOf, contentOf, messageFromEvent, messageKey, replyToOf, seqOf, senderIdOf, type ChatMessage, type Fields, type Id } from './message';
import { cancelEdit, isHiddenFor, isOwn } from './actions';
import { addInOrder, armGapCheck, noteArrival } from './gaps';
import { holdsMessage } from './message-list';
import { markRefused, markUnsent } from './sending';
import {
  channelById,
  isCurrent,
  isMuted,
  ownId,
  REPLAY_GRACE_MS,
  sameId,
  type ChannelRecord,
  type ChatStore,
} from './store';
import { scrollToBottom } from './timeline';
import { asNumber, asText, entryOf, filledOr, isFilled, isId, isRecord } from '../wire/values';

const CHANNEL_FALLBACK_MS = 2000;

function selectById(store: ChatStore, id: Id): void {
  const found = channelById(store, id);
  if (found && !isCurrent(store, id)) void selectChannel(store, found);
}

function appendToThread(store: ChatStore, msg: ChatMessage): void {
  const parent = store.threadParent.value;
  if (!store.threadOpen.value || !parent) return;
  // Numbers repeat across channels: a reply to another channel's message of the same number is not this thread's.
  const [mine, its] = [channelOf(parent), channelOf(msg)];
  if (mine !== undefined && its !== undefined && mine !== its) return;
  if (replyToOf(msg) === seqOf(parent) && seqOf(parent) !== 0) {
    store.threadReplies.value = [...store.threadReplies.value, msg];
  }
}

export function onMessage(store: ChatStore, payload: unknown): void {
  if (!isRecord(payload)) return;
  const msg = messageFromEvent(payload);
  const channel = channelOf(payload);
  const seq = seqOf(msg);
  const list = store.messages.value;

  if (seq && holdsMessage(store, channel, seq)) return;
  if (seq && isCurrent(store, channel)) noteArrival(store, channel, seq);

  // Deleted by this user for themself: a replay must not bring it back.
  if (isHiddenFor(store, msg)) return;

  if (sameId(senderIdOf(msg), ownId(store))) {
    const at = ownCopyIndex(list, payload.request_id, contentOf(msg), channel);
    if (at >= 0) {
      const next = list.slice();
      next[at] = msg;
      store.messages.value = next;
      return;
    }
    // Sent elsewhere (another device, a GIF, a forward, a thread reply): shown, but it is no news.
    if (channel !== undefined && isCurrent(store, channel)) {
      addInOrder(store, [msg]);
      appendToThread(store, msg);
      if (!store.scrolledUp.value) scrollToBottom(store);
    }
    return;
  }

  // Whoever just sent has stopped typing.
  const sender = senderIdOf(msg);
  if (sender !== undefined) clearTyping(store, String(sender));

  // A blocked sender's message shows as a placeholder, and raises no alert whose text or count
  // would give it away.
  if (sender !== undefined && store.blockedUsers.value.has(String(sender))) {
    if (isCurrent(store, channel)) {
      addInOrder(store, [msg]);
      if (!store.scrolledUp.value) scrollToBottom(store);
    }
    appendToThread(store, msg);
    return;
  }

  const current = isCurrent(store, channel);
  if (channel !== undefined && !current) {
    const key = String(channel);
    store.unreadCounts.value = { ...store.unreadCounts.value, [key]: (entryOf(store.unreadCounts.value, key) ?? 0) + 1 };
    updateTitle(store);
  }

  if (!isMuted(store, channel)) {
    const page = store.env.page;
    page.playSound();
    const select = (id: Id) => selectById(store, id);
    if (page.hidden()) {
      // An absent channel reads as empty: the notification still shows, its click only focuses.
      showMessageNotification(store, msg, channel ?? '', select);
      store.hiddenArrivals.value += 1;
      startTitleBlink(store);
    } else if (!current && channel !== undefined && mentionsUser(contentOf(msg), store.env.session().userInfo)) {
      showMessageNotification(store, msg, channel, select);
    }
  }

  if (current) {
    // Live messages may come ahead of a re-join's replay: each goes after the one it follows.
    addInOrder(store, [msg]);
    if (store.scrolledUp.value) store.unseenCount.value += 1;
  }
  appendToThread(store, msg);
  if (!store.scrolledUp.value) scrollToBottom(store);
}

/**
 * The local copy an own echo confirms: the one sent with the echo's `request_id`, in the same
 * channel. An echo without one falls back to the first copy of that channel with the same text.
 */
function ownCopyIndex(list: ChatMessage[], requestId: unknown, text: string, channel: Id | undefined): number {
  const inChannel = (m: ChatMessage) => m._optimistic === true && channelOf(m) === channel;
  if (isFilled(requestId)) {
    return list.findIndex((m) => inChannel(m) && m._requestId === requestId);
  }
  return list.findIndex((m) => inChannel(m) && m.content === text);
}

export function onChannelList(store: ChatStore, payload: unknown): void {
  if (!Array.isArray(payload)) return;
  const list = channelRecordsOf(payload);
  store.channels.value = list;
  if (!store.currentChannel.value && list.length > 0) void selectChannel(store, list[0]);
}

/** A private channel's member list without the user means the user was removed from it. */
function removedFrom(store: ChatStore, payload: ChannelRecord): boolean {
  if (payload.type !== 'private' || !Array.isArray(payload.members)) return false;
  const self = store.env.session().userInfo;
  return !payload.members.some((m) => isRecord(m) && (sameId(m.id, self.id) || sameId(m.id, self.user_id)));
}

export function onChannelInfo(store: ChatStore, record: unknown): void {
  const payload = channelRecordOf(record);
  if (!payload) return;
  if (removedFrom(store, payload)) {
    forgetChannel(store, payload.id);
    return;
  }
  const list = store.channels.value;
  const at = list.findIndex((c) => c.id === payload.id);
  if (at >= 0) {
    const next = list.slice();
    next[at] = { ...list[at], ...payload };
    store.channels.value = next;
  } else {
    store.channels.value = [...list, payload];
  }
  if (!store.currentChannel.value) store.currentChannel.value = { ...payload };
  if (Array.isArray(payload.members) && isCurrent(store, payload.id)) {
    store.channelMembers.value = payload.members;
  }
}

export function onConnected(store: ChatStore, payload: unknown): void {
  const p: Fields = isRecord(payload) ? payload : {};
  store.connectionStatus.value = 'connected';
  store.internal.cancelChannelFallback?.();
  store.internal.cancelChannelFallback = null;

  const listed = Array.isArray(p.channels) ? channelRecordsOf(p.channels) : [];
  if (listed.length > 0) {
    store.channels.value = listed;
    const candidate = listed.find((c) => p.last_channel !== undefined && c.id === p.last_channel) ?? listed[0];
    const cur = store.currentChannel.value;
    if (!cur || !listed.some((c) => c.id === cur.id)) void selectChannel(store, candidate);
  } else {
    store.env.client.listChannels();
    store.internal.cancelChannelFallback = store.env.setTimeout(() => {
      store.internal.cancelChannelFallback = null;
      if (store.channels.value.length === 0) void fetchChannelsFallback(store);
    }, CHANNEL_FALLBACK_MS);
  }

  const cur = store.currentChannel.value;
  if (cur) {
    const since = lastServiceSeq(store.messages.value);
    store.env.client.joinChannel(cur.id, since);
    armGapCheck(store, cur.id, since);
  }

  // Copies sent just before the drop get the replay's few seconds to come back as echoes.
  const waiting = new Set(store.messages.value.filter((m) => m._optimistic && !m._unsent));
  store.internal.cancelReplayCheck?.();
  store.internal.cancelReplayCheck =
    waiting.size > 0
      ? store.env.setTimeout(() => {
          store.internal.cancelReplayCheck = null;
          markUnsent(store, waiting);
        }, REPLAY_GRACE_MS)
      : null;
}

/** Resume after the last record the service gave us; a local copy's temporary number would skip the gap. */
export function lastServiceSeq(list: ChatMessage[]): number {
  for (let i = list.length - 1; i >= 0; i--) if (!list[i]._optimistic) return seqOf(list[i]);
  return 0;
}

async function fetchChannelsFallback(store: ChatStore): Promise<void> {
  console.log('[chat] CHAN_LIST timeout, falling back to REST API');
  try {
    const answer = await store.env.api().getChannels();
    if (!answer.ok) return;
    const list = channelRecordsOf(answer.data as unknown[]);
    if (list.length === 0) return;
    store.channels.value = list;
    if (!store.currentChannel.value) void selectChannel(store, list[0]);
  } catch (err) {
    console.log('[chat] REST channel fetch failed:', err);
  }
}

export function onDisconnected(store: ChatStore): void {
  store.connectionStatus.value = 'reconnecting';
  store.internal.cancelReplayCheck?.();
  store.internal.cancelReplayCheck = null;
}

/** The number of the message an event is about, when it is about the current channel; else 0. */
function seqInView(store: ChatStore, payload: unknown): number {
  return isRecord(payload) && isCurrent(store, payload.channel_id as Id) ? asNumber(payload.seq) : 0;
}

/**
 * For an event about a message of the current channel: a test for records of that message (a
 * record without a channel is taken to be in the event's). Null for any other event.
 */
function recordsOf(store: ChatStore, payload: unknown): ((m?: Fields | null) => boolean) | null {
  const seq = seqInView(store, payload);
  const ch = (payload as Fields | null)?.channel_id as Id;
  return seq ? (m) => !!m && seqOf(m) === seq && sameId(channelOf(m) ?? ch, ch) : null;
}

export function onMessageEdit(store: ChatStore, payload: unknown): void {
  const its = recordsOf(store, payload);
  if (!its) return;
  const p = payload as Fields;
  const text = asText(p.content);
  const edit = <T extends Fields>(m: T): T =>
    its(m) ? { ...m, content: text, Content: text, edited_at: p.edited_at as number, edited: true } : m;
  // The pinned bar, the search hits and the reply bar quote the message too, loaded in the
  // timeline or not.
  for (const list of [store.messages, store.pinnedMessages, store.searchResults]) {
    if (list.value.some(its)) list.value = list.value.map(edit);
  }
  store.replyTo.value &&= edit(store.replyTo.value);
}

export function onMessageDelete(store: ChatStore, payload: unknown): void {
  const its = recordsOf(store, payload);
  if (!its) return;
  const others = (m: Fields) => !its(m);
  const list = store.messages.value;
  const at = list.findIndex(its);
  if (at >= 0) {
    // The last arrivals from others are the unseen ones: one of them deleted is no longer news.
    const news = (m: ChatMessage) => !isOwn(store, m);
    if (news(list[at]) && list.slice(at).filter(news).length <= store.unseenCount.value) store.unseenCount.value--;
    store.messages.value = list.filter(others);
  }
  // A reply to it, an edit of it or a menu open on it ends with it, rather than outliving its row.
  if (its(store.replyTo.value)) store.replyTo.value = null;
  if (its(store.editingMessage.value)) cancelEdit(store);
  if (its(store.contextMenu.value?.msg)) store.contextMenu.value = null;
  const pins = store.pinnedMessages.value;
  if (pins.some(its)) store.pinnedSeqs.value = new Set((store.pinnedMessages.value = pins.filter(others)).map(seqOf));
  const hits = store.searchResults.value;
  if (hits.some(its)) store.searchResults.value = hits.filter(others);
}

export function onMessageReaction(store: ChatStore, payload: unknown): void {
  const seq = seqInView(store, payload);
  if (!seq) return;
  const { reactions, channel_id } = payload as Fields;
  store.reactionsByMessage.value = {
    ...store.reactionsByMessage.value,
    [messageKey(channel_id as Id, seq)]: Array.isArray(reactions) ? reactions.filter(isRecord) : [],
  };
}

export function onTyping(store: ChatStore, payload: unknown): void {
  if (!isRecord(payload)) return;
  const channel = payload.channel_id as Id;
  const user = payload.user_id;
  if (!isCurrent(store, channel) || !isId(user)) return;
  if (user === store.env.session().userInfo.id) return;
  const record = channelById(store, channel);
  const member = Array.isArray(record?.members) ? record.members.find((m) => m.id === user) : undefined;
  const name = filledOr(member?.name, String(user));
  noteTyping(store, String(user), name);
}

export function onPresence(store: ChatStore, payload: unknown): void {
  if (!isRecord(payload)) return;
  const user = payload.user_id;
  if (!isId(user)) return;
  store.presenceByUser.value = {
    ...store.presenceByUser.value,
    [String(user)]: { status: payload.status, last_seen: payload.last_seen },
  };
}

/** The opcode of `MSG_SEND`, as an `ERROR` names the command it answers. */
const MSG_SEND_OP = 0x10;

export function onError(store: ChatStore, payload: unknown): void {
  console.log('[chat] error:', payload);
  // A refused send must not stay "pending": its copy says why and offers Retry and Discard.
  if (!isRecord(payload) || payload.op !== MSG_SEND_OP) return;
  const reason = filledOr(payload.message, 'refused by the service');
  if (isFilled(payload.request_id)) {
    markRefused(store, payload.request_id, reason);
    return;
  }
  // Without a name, the refusal can only be placed when exactly one copy is waiting.
  const waiting = store.messages.value.filter((m) => m._optimistic && !m._unsent && m._requestId);
  if (waiting.length === 1 && waiting[0]._requestId) markRefused(store, waiting[0]._requestId, reason);
}

/** A click on a push notification, relayed by the service worker, opens its channel. */
export function onWorkerMessage(store: ChatStore, data: unknown): void {
  if (!isRecord(data) || data.type !== 'notification-click') return;
  const id = data.channel_id;
  if (!isId(id)) return;
  const found = channelById(store, id);
  if (found) void selectChannel(store, found);
}

export type Subscribe = (event: string, handler: (payload: unknown) => void) => void;

/** Registers every handler through `subscribe`, which ties them to the view's lifetime. */
export function registerChatHandlers(store: ChatStore, subscribe: Subscribe): void {
  subscribe('message', (p) => onMessage(store, p));
  subscribe('channelList', (p) => onChannelList(store, p));
  subscribe('channelInfo', (p) => onChannelInfo(store, p));
  subscribe('connected', (p) => onConnected(store, p));
  subscribe('disconnected', () => onDisconnected(store));
  subscribe('messageEdit', (p) => onMessageEdit(store, p));
  subscribe('messageDelete', (p) => onMessageDelete(store, p));
  subscribe('messageReaction', (p) => onMessageReaction(store, p));
  subscribe('typing', (p) => onTyping(store, p));
  subscribe('presence', (p) => onPresence(store, p));
  subscribe('error', (p) => onError(store, p));
}
