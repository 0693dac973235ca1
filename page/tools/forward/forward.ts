// Forwarding messages to another channel, as new messages there that name their author.
import { contentOf, senderNameOf, type ChatMessage, type Id } from '../../chat/message';
import { NOT_CONNECTED, showNotice } from '../../chat/notice';
import { sendNamed } from '../../chat/sending';
import type { ChannelRecord, ChatStore } from '../../chat/store';
import { oversize } from '../composer/composer';
import { exitSelectMode } from '../select/selection';

export function forwardText(msg: ChatMessage): string {
  return `**Forwarded from ${senderNameOf(msg) || 'Unknown'}:**\n${contentOf(msg)}`;
}

/** Every channel but the current one, in the list's order. */
export function forwardTargets(store: ChatStore): ChannelRecord[] {
  const current = store.currentChannel.value?.id;
  return store.channels.value.filter((c) => c.id !== current);
}

export function forwardTo(store: ChatStore, channelId: Id): void {
  const list = store.forwardMessages.value ?? [];
  let lost = 0;
  let why = 'Too long';
  for (const msg of list) {
    const text = forwardText(msg);
    // The line naming the author can take a text over the service's limit, which it refuses without a word.
    if (oversize(text)) lost++;
    else if (!sendNamed(store, channelId, text, 0, 'a forwarded message')) {
      lost++;
      why = NOT_CONNECTED;
    }
  }
  store.forwardMessages.value = null;
  exitSelectMode(store);
  if (lost) showNotice(store, `${why}: ${lost} of ${list.length} forwarded messages were not sent`);
}

export function closeForward(store: ChatStore): void {
  store.forwardMessages.value = null;
}
