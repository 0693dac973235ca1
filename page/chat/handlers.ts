// Realtime event handlers of the chat view. They only change the store.
import {
  clearTyping,
  mentionsUser,
  noteTyping,
  showMessageNotification,
  startTitleBlink,
  updateTitle,
} from './attention';
import { channelRecordOf, channelRecordsOf, forgetChannel, selectChannel, setChannels } from './channels';
import { channelOf, contentOf, messageFromEvent, messageKey, replyToOf, seqOf, senderIdOf, type ChatMessage, type Fields, type Id } from './message';
import { cancelEdit, isHiddenFor, isOwn } from './actions';
import { addInOrder, armGapCheck, noteArrival } from './gaps';
import { holdsMessage } from './message-list';
import { notSent } from './notice';
import { changeCopies, markUnsent, REFUSAL_SETTLE_MS, waitingCopies } from './sending';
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
import { fetchHistory, FIRST_PAGE_LIMIT, scrollToBottom } from './timeline';
import { closeThread } from './thread';
import { loadMembers } from '../tools/settings/members';
import { asNumber, asText, entryOf, filledOr, isFilled, isId, isRecord } from '../wire/values';

const CHANNEL_FALLBACK_MS = 2000;

function selectById(store: ChatStore, id: Id): void {
  const found = channelById(store, id);
  if (found && !isCurrent(store, id)) void selectChannel(store, found);
}

function appendToThread(store: ChatStore, msg: ChatMessage): void {
  const reply = replyToOf(msg);
  // Numbers repeat across channels: a reply to another channel's message of the same number is not this thread's.
  if (store.threadOpen.value && reply > 0 && isMessage(channelOf(msg) as Id, reply)(store.threadParent.value)) {
    store.threadReplies.value = [...store.threadReplies.value, msg];
  }
}

/** Whether a record is the message `seq` of channel `ch`; a record without a channel is taken as of `ch`. */
const isMessage = (ch: Id, seq: number) => (m?: Fields | null) => !!m && seqOf(m) === seq && sameId(channelOf(m) ?? ch, ch);

/** Puts a message of the open channel in its place without counting it as news. */
function showQuietly(store: ChatStore, msg: ChatMessage, channel: Id | undefined): void {
  if (!isCurrent(store, channel)) return;
  addInOrder(store, [msg]);
  if (!store.scrolledUp.value) scrollToBottom(store);
}

export function onMessage(store: ChatStore, payload: unknown): void {
  if (!isRecord(payload)) return;
  const msg = messageFromEvent(payload);
  const channel = channelOf(payload);
  const seq = seqOf(msg);

  if (seq && holdsMessage(store, channel, seq)) return;
  if (seq && isCurrent(store, channel)) noteArrival(store, channel, seq);

  // Deleted by this user for themself: a replay must not bring it back.
  if (isHiddenFor(store, msg)) return;

  if (sameId(senderIdOf(msg), ownId(store))) {
    // An answer to the open thread shows there, wherever it was written and whichever channel is open.
    appendToThread(store, msg);
    // The local copy it confirms, wherever it is kept: the one sent with the echo's `request_id`,
    // in the same channel. An echo without one takes the first copy there with the same text.
    const id = payload.request_id;
    store.internal.namedSends.delete(id);
    let found = false;
    changeCopies(
      store,
      (m) =>
        !found &&
        channelOf(m) === channel &&
        (isFilled(id) ? m._requestId === id : m.content === msg.content) &&
        (found = true) &&
        msg,
    );
    // Sent elsewhere (another device, a GIF, a forward, a thread reply): shown, but it is no news.
    if (!found) showQuietly(store, msg, channel);
    return;
  }

  // Whoever just sent has stopped typing.
  const sender = senderIdOf(msg);
  if (sender !== undefined) clearTyping(store, String(sender));

  // A blocked sender's message shows as a placeholder, and raises no alert whose text or count
  // would give it away.
  if (sender !== undefined && store.blockedUsers.value.has(String(sender))) {
    showQuietly(store, msg, channel);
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

export function onChannelList(store: ChatStore, payload: unknown): void {
  if (!Array.isArray(payload)) return;
  const list = channelRecordsOf(payload);
  setChannels(store, list);
  if (!store.currentChannel.value && list[0] && !store.composerText.value.trim()) void selectChannel(store, list[0]);
}

/**
 * A private channel's member list without the user means the user was removed from it. The
 * record is tidied: its member entries are records.
 */
function removedFrom(store: ChatStore, payload: ChannelRecord): boolean {
  if (payload.type !== 'private' || !Array.isArray(payload.members)) return false;
  const self = store.env.session().userInfo;
  return !payload.members.some((m) => sameId(m.id, self.id) || sameId(m.id, self.user_id));
}

export function onChannelInfo(store: ChatStore, record: unknown): void {
  const payload = channelRecordOf(record);
  if (!payload) return;
  if (removedFrom(store, payload)) {
    forgetChannel(store, payload.id);
    return;
  }
  const list = store.channels.value;
  const held = list.find((c) => c.id === payload.id);
  store.channels.value = held ? list.map((c) => (c === held ? { ...c, ...payload } : c)) : [...list, payload];
  const cur = store.currentChannel.value;
  // With none open, text typed for a channel left waits for the user to choose where it goes.
  if (cur ? cur.id !== payload.id : store.composerText.value.trim()) return;
  // The open channel follows renames by others too: its header and Group Info read this copy.
  store.currentChannel.value = { ...cur, ...payload };
  if (Array.isArray(payload.members)) {
    store.channelMembers.value = payload.members;
    // The member list of an open Group Info carries roles, which only its own request gives.
    if (store.settingsOpen.value) void loadMembers(store, true);
  }
}

export function onConnected(store: ChatStore, payload: unknown): void {
  const p: Fields = isRecord(payload) ? payload : {};
  store.connectionStatus.value = 'connected';
  store.internal.cancelChannelFallback?.();
  store.internal.cancelChannelFallback = null;

  const listed = Array.isArray(p.channels) ? channelRecordsOf(p.channels) : [];
  if (listed.length > 0) {
    setChannels(store, listed);
    // Whoever came or went during the drop is known only from these member lists.
    store.presenceByUser.value = {};
    const held = store.currentChannel.value;
    const cur = channelById(store, held?.id);
    if (!cur && store.composerText.value.trim()) {
      // No channel is opened for text typed for one the user has left (or been removed from while
      // away): it waits for the user to choose where it goes.
      if (held) forgetChannel(store, held.id);
    } else if (!cur || store.messages.value.every((m) => m._optimistic)) {
      // A channel opened while the service was away has no history yet: it loads it now.
      void selectChannel(store, cur ?? channelById(store, p.last_channel) ?? listed[0]);
    } else {
      if (cur.members) store.channelMembers.value = cur.members;
      void refreshNewest(store, cur.id);
    }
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
  // (A cancel is harmless once its timer has run.)
  const waiting = new Set(waitingCopies(store));
  store.internal.cancelReplayCheck?.();
  store.internal.cancelReplayCheck = store.env.setTimeout(() => markUnsent(store, waiting), REPLAY_GRACE_MS);
}

/**
 * Edits and deletions made while the connection was away come with no event: the newest page
 * says what the records held before it was asked for are now, from its oldest record on (all of
 * them when it is the whole channel). A record changed since it was asked for is newer.
 */
async function refreshNewest(store: ChatStore, channel: Id): Promise<void> {
  const held = store.messages.value.slice();
  try {
    const page = await fetchHistory(store, channel, FIRST_PAGE_LIMIT, '');
    if (!page) return;
    const now = new Map(page.messages.map((m) => [seqOf(m), contentOf(m)]));
    const first = page.hasMore ? seqOf(page.messages[0] ?? {}) || Infinity : 0;
    for (const m of held) {
      const seq = seqOf(m);
      if (m._optimistic || seq < first || !store.messages.value.includes(m)) continue;
      const event = { channel_id: channel, seq, content: now.get(seq) };
      if (event.content === undefined) onMessageDelete(store, event);
      else if (event.content !== contentOf(m)) onMessageEdit(store, event);
    }
  } catch (err) {
    console.log('[chat] history fetch error:', err);
  }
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
    if (answer.ok && channelRecordsOf(answer.data).length > 0) onChannelList(store, answer.data);
  } catch (err) {
    console.log('[chat] REST channel fetch failed:', err);
  }
}

export function onDisconnected(store: ChatStore): void {
  store.connectionStatus.value = 'reconnecting';
  store.internal.cancelReplayCheck?.();
}

/** Whether an event is about the open channel. */
const aboutCurrent = (store: ChatStore, payload: unknown): payload is Fields =>
  isRecord(payload) && isCurrent(store, payload.channel_id as Id);

export function onMessageEdit(store: ChatStore, payload: unknown): void {
  if (!isRecord(payload)) return;
  const seq = asNumber(payload.seq);
  if (!seq) return;
  const text = asText(payload.content);
  const hit = isMessage(payload.channel_id as Id, seq);
  const edit = <T extends Fields>(m: T): T =>
    hit(m) ? { ...m, content: text, Content: text, edited_at: payload.edited_at as number, edited: true } : m;
  // The thread panel, the reply bar and the search hits hold their own copies, of any channel.
  for (const held of [store.threadParent, store.replyTo]) if (held.value) held.value = edit(held.value);
  // The timeline and the pinned bar hold the open channel's messages only.
  const lists = [store.threadReplies, store.searchResults];
  if (isCurrent(store, payload.channel_id as Id)) lists.push(store.messages, store.pinnedMessages);
  for (const list of lists) if (list.value.some(hit)) list.value = list.value.map(edit);
}

export function onMessageDelete(store: ChatStore, payload: unknown): void {
  if (!isRecord(payload)) return;
  const seq = asNumber(payload.seq);
  if (!seq) return;
  const ch = payload.channel_id as Id;
  const gone = isMessage(ch, seq);
  const others = (m: Fields) => !gone(m);
  // Without its message the thread has nothing left to answer.
  if (gone(store.threadParent.value)) closeThread(store);
  for (const held of [store.threadReplies, store.searchResults]) if (held.value.some(gone)) held.value = held.value.filter(others);
  if (!isCurrent(store, ch)) return;
  const list = store.messages.value;
  const at = list.findIndex(gone);
  if (at >= 0) {
    // The last arrivals from others are the unseen ones: one of them deleted is no longer news.
    const news = (m: ChatMessage) => !isOwn(store, m);
    if (news(list[at]) && list.slice(at).filter(news).length <= store.unseenCount.value) store.unseenCount.value--;
    store.messages.value = list.filter(others);
  }
  // A reply to it, an edit of it or a menu open on it ends with it, rather than outliving its row.
  if (gone(store.replyTo.value)) store.replyTo.value = null;
  if (gone(store.editingMessage.value)) cancelEdit(store);
  if (gone(store.contextMenu.value?.msg)) store.contextMenu.value = null;
  const pins = store.pinnedMessages.value;
  if (pins.some(gone)) store.pinnedSeqs.value = new Set((store.pinnedMessages.value = pins.filter(others)).map(seqOf));
}

export function onMessageReaction(store: ChatStore, payload: unknown): void {
  if (!aboutCurrent(store, payload)) return;
  const seq = asNumber(payload.seq);
  if (!seq) return;
  const { reactions, channel_id } = payload;
  store.reactionsByMessage.value = {
    ...store.reactionsByMessage.value,
    [messageKey(channel_id as Id, seq)]: Array.isArray(reactions) ? reactions.filter(isRecord) : [],
  };
}

export function onTyping(store: ChatStore, payload: unknown): void {
  if (!aboutCurrent(store, payload)) return;
  const user = payload.user_id;
  if (!isId(user) || user === store.env.session().userInfo.id) return;
  const record = channelById(store, payload.channel_id);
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
  // Someone who has gone is not typing any more.
  if (payload.status !== 'online') clearTyping(store, String(user));
}

/** The opcodes of `MSG_SEND`, `MSG_EDIT` and `MSG_REACT`, as an `ERROR` names the command it answers. */
const MSG_SEND_OP = 0x10;
const MSG_EDIT_OP = 0x13;
const MSG_REACT_OP = 0x15;

export function onError(store: ChatStore, payload: unknown): void {
  console.log('[chat] error:', payload);
  if (!isRecord(payload)) return;
  const { op, request_id: id } = payload;
  const reason = filledOr(payload.message, 'refused by the service');
  // Edits, reactions and sends without a local copy show nothing until the service takes them:
  // refused, they would look done.
  const { namedSends } = store.internal;
  const what = op === MSG_EDIT_OP ? 'the edit' : op === MSG_REACT_OP ? 'the reaction' : namedSends.get(id);
  // A refused send gets no echo: its name goes here instead.
  namedSends.delete(id);
  if (what) return notSent(store, reason, what);
  // A refused send must not stay "pending": its copy says why and offers Retry and Discard.
  if (op !== MSG_SEND_OP) return;
  const named = isFilled(id);
  const copies = new Set(waitingCopies(store).filter((m) => !named || m._requestId === id));
  if (named) markUnsent(store, copies, reason);
  // One that names no send (the rate limit) answers one of the copies waiting now; the echoes of
  // those taken are on their way, so the ones still waiting a moment later were refused.
  else store.env.setTimeout(() => markUnsent(store, copies, reason), REFUSAL_SETTLE_MS);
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
