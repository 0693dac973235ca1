// The thread side panel: a message and the replies that answer it.
import { channelOf, contentOf, replyToOf, senderIdOf, senderNameOf, seqOf, timestampOf, type ChatMessage, type Id } from './message';
import { showNotice } from './notice';
import { sendNamed } from './sending';
import { MAX_MESSAGE_BYTES, oversize } from '../tools/composer/composer';
import type { ChatStore } from './store';
import { latestTurns } from '../app/latest';
import { isRecord } from '../wire/values';

// Each opening and closing of the panel counts here: an answer for an earlier one is not shown.
const panelTurns = latestTurns();

export async function openThread(store: ChatStore, msg: ChatMessage): Promise<void> {
  const seq = seqOf(msg);
  const channel = channelOf(msg) ?? store.currentChannel.value?.id;
  if (!seq || channel === undefined) return;
  const turn = panelTurns.next(store);
  const current = () => panelTurns.isLatest(store, turn);
  store.threadOpen.value = true;
  store.threadLoading.value = true;
  store.threadInput.value = '';
  store.contextMenu.value = null;
  try {
    const answer = await store.env.api().getThread(channel, seq);
    if (!current()) return;
    if (answer.ok) {
      store.threadParent.value = (answer.data.parent as ChatMessage | undefined) ?? null;
      store.threadReplies.value = answer.data.replies.filter(isRecord) as ChatMessage[];
    } else {
      buildLocally(store, msg, seq, channel);
    }
  } catch (err) {
    console.log('[thread] fetch error:', err);
    if (current()) buildLocally(store, msg, seq, channel);
  } finally {
    if (current()) store.threadLoading.value = false;
  }
}

/** Without the service's answer, the thread is what the loaded messages say. */
function buildLocally(store: ChatStore, msg: ChatMessage, seq: number, channel: Id): void {
  store.threadParent.value = {
    seq,
    // The panel outlives a change of channel; its replies still belong to this one.
    channel_id: channel,
    sender_id: senderIdOf(msg),
    sender_name: senderNameOf(msg),
    content: contentOf(msg),
    timestamp: timestampOf(msg),
  };
  store.threadReplies.value = store.messages.value.filter((m) => replyToOf(m) === seq);
  showNotice(store, 'Thread not loaded: only the replies in the timeline are shown');
}

export function closeThread(store: ChatStore): void {
  panelTurns.next(store);
  store.threadOpen.value = false;
  store.threadLoading.value = false;
  store.threadParent.value = null;
  store.threadReplies.value = [];
  store.threadInput.value = '';
}

/** Sends the panel's text as a reply to the parent; no local copy is made. */
export function sendThreadReply(store: ChatStore): void {
  const text = store.threadInput.value.trim();
  const parent = store.threadParent.value;
  const channel = store.currentChannel.value;
  if (!text || !parent || !channel) return;
  const size = oversize(text);
  if (size > 0) {
    showNotice(store, `Too long to send: ${size} of ${MAX_MESSAGE_BYTES} bytes. Shorten the reply to send it.`);
    return;
  }
  // Replies go to the thread's own channel, whichever channel is open meanwhile.
  // The text stays in the box when the reply did not go out, so nothing typed is lost.
  if (sendNamed(store, channelOf(parent) ?? channel.id, text, seqOf(parent), 'the reply')) store.threadInput.value = '';
}

/** "N reply" / "N replies". */
export function repliesLabel(n: number): string {
  return `${n} ${n === 1 ? 'reply' : 'replies'}`;
}
