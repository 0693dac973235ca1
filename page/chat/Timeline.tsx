// The scrolling column of the current channel's messages.
import { useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { isConsecutive, needsDateSeparator, type TimedMessage } from './format';
import { channelOf, replyToOf, senderIdOf, seqOf, type ChatMessage } from './message';
import { MessageRow, type RowActions } from './MessageRow';
import { discardLocalCopy, retryLocalCopy } from './sending';
import { ownId, type ChatStore } from './store';
import { applyPendingScroll, handleTimelineScroll, jumpToBottom } from './timeline';
import { toggleReaction } from './reactions';

function rowKey(m: ChatMessage): string {
  return `${String(channelOf(m) ?? '')}-${seqOf(m)}`;
}

function TypingRow({ store }: { store: ChatStore }) {
  const names = [...store.typingUsers.value.values()];
  if (names.length === 0) return null;
  return (
    <div class="typing-indicators">
      <div class="avatar-spacer" />
      <span class="typing-text">
        {names.join(', ')} {names.length === 1 ? 'is' : 'are'} typing...
      </span>
      <span class="typing-dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
    </div>
  );
}

export function Timeline({ store, filesBase }: { store: ChatStore; filesBase: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const actions = useMemo<RowActions>(
    () => ({
      retry: (m) => retryLocalCopy(store, m),
      discard: (m) => discardLocalCopy(store, m),
      react: (m, emoji) => toggleReaction(store, m, emoji),
    }),
    [store],
  );

  useLayoutEffect(() => {
    store.internal.timeline = ref.current;
    return () => {
      store.internal.timeline = null;
    };
  }, [store]);
  // Runs after every render, before paint: follows the bottom or keeps the reader's place.
  useLayoutEffect(() => applyPendingScroll(store));

  const messages = store.messages.value;
  const reactions = store.reactionsByMessage.value;
  const blocked = store.blockedUsers.value;
  const pinned = store.pinnedSeqs.value;
  const selectMode = store.selectMode.value;
  const selected = store.selectedSeqs.value;
  const { userInfo } = store.env.session();
  const me = ownId(store);
  const selfName = typeof userInfo.name === 'string' ? userInfo.name : '';
  const selfUserName = typeof userInfo.user_name === 'string' ? userInfo.user_name : '';

  // One pass over the list for what rows read about each other.
  const { bySeq, replies } = useMemo(() => {
    const bySeq = new Map<number, ChatMessage>();
    const replies = new Map<number, number>();
    for (const m of messages) {
      const s = seqOf(m);
      if (s && !bySeq.has(s)) bySeq.set(s, m);
      const r = replyToOf(m);
      if (r > 0) replies.set(r, (replies.get(r) ?? 0) + 1);
    }
    return { bySeq, replies };
  }, [messages]);

  const nowMs = Date.now();
  const seen = new Set<string>();
  const rows = messages.map((m, i) => {
    // Ids may be numbers on the wire; grouping only compares them.
    const prev = (i > 0 ? messages[i - 1] : undefined) as TimedMessage | undefined;
    const cur = m as TimedMessage;
    const seq = seqOf(m);
    const sender = senderIdOf(m);
    let key = rowKey(m);
    // History pages are not checked against each other, so a key may repeat.
    if (seen.has(key)) key = `${key}#${i}`;
    seen.add(key);
    const ref = replyToOf(m);
    return (
      <MessageRow
        key={key}
        msg={m}
        consecutive={isConsecutive(prev, cur)}
        separator={needsDateSeparator(prev, cur)}
        blocked={sender !== undefined && blocked.has(String(sender))}
        pinned={pinned.has(seq)}
        selected={selected.has(seq)}
        selectMode={selectMode}
        replied={ref > 0 ? bySeq.get(ref) : undefined}
        reactions={reactions[rowKey(m)]}
        threadCount={replies.get(seq) ?? 0}
        ownId={me}
        selfName={selfName}
        selfUserName={selfUserName}
        filesBase={filesBase}
        actions={actions}
        nowMs={nowMs}
      />
    );
  });

  return (
    <div class="messages-column">
      <div
        class="messages"
        role="log"
        aria-label="Messages"
        ref={ref}
        onScroll={() => handleTimelineScroll(store)}
      >
        {store.loadingMore.value && (
          <div class="loading-more">
            <div class="loading-spinner" />
            Loading more messages...
          </div>
        )}
        {messages.length === 0 ? (
          <div class="empty-state">
            <div class="empty-icon">💬</div>
            <p>No messages yet. Start the conversation!</p>
          </div>
        ) : (
          <>
            {rows}
            <TypingRow store={store} />
          </>
        )}
      </div>
      {store.scrolledUp.value && (
        <button
          type="button"
          class="scroll-fab"
          title="Jump to latest"
          aria-label="Jump to latest"
          onClick={() => jumpToBottom(store)}
        >
          ↓
          {store.unseenCount.value > 0 && <span class="fab-badge">{store.unseenCount.value}</span>}
        </button>
      )}
    </div>
  );
}
