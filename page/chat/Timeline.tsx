// The scrolling column of the current channel's messages.
import { effect } from '@preact/signals';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { isConsecutive, needsDateSeparator, type TimedMessage } from './format';
import { channelOf, replyToOf, senderIdOf, seqOf, type ChatMessage } from './message';
import { MessageRow, type RowEdit } from './MessageRow';
import { rowActions } from './row-actions';
import { listKeyDown } from './row-keys';
import { ownId, type ChatStore } from './store';
import { applyPendingScroll, handleTimelineScroll, jumpToBottom } from './timeline';

function rowKey(m: ChatMessage): string {
  return `${String(channelOf(m) ?? '')}-${seqOf(m)}`;
}

interface PairFlags {
  prev: ChatMessage | undefined;
  consecutive: boolean;
  separator: boolean;
}

// Grouping needs local calendar days, which are costly to compute; a record keeps its flags for
// as long as the record before it stays the same.
const pairCache = new WeakMap<ChatMessage, PairFlags>();

function pairFlags(prev: ChatMessage | undefined, cur: ChatMessage): PairFlags {
  const hit = pairCache.get(cur);
  if (hit && hit.prev === prev) return hit;
  // Ids may be numbers on the wire; grouping only compares them.
  const p = prev as TimedMessage | undefined;
  const c = cur as TimedMessage;
  const flags = { prev, consecutive: isConsecutive(p, c), separator: needsDateSeparator(p, c) };
  pairCache.set(cur, flags);
  return flags;
}

function TypingRow({ store }: { store: ChatStore }) {
  const names = [...store.typingUsers.peek().values()];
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
  const actions = useMemo(() => rowActions(store), [store]);

  useLayoutEffect(() => {
    store.internal.timeline = ref.current;
    return () => {
      store.internal.timeline = null;
    };
  }, [store]);
  // Runs after every render, before paint: follows the bottom or keeps the reader's place.
  useLayoutEffect(() => applyPendingScroll(store));

  // A burst of events re-renders the timeline once per frame, not once per event: the state is
  // read without subscribing, and this effect asks for one render at the next frame.
  const [, setFrame] = useState(0);
  useEffect(() => {
    let frame = 0;
    const stop = effect(() => {
      void [
        store.messages.value,
        store.loadingMore.value,
        store.typingUsers.value,
        store.reactionsByMessage.value,
        store.blockedUsers.value,
        store.pinnedSeqs.value,
        store.selectMode.value,
        store.selectedSeqs.value,
        store.reactionPickerSeq.value,
        store.editingMessage.value,
        store.editError.value,
        store.scrolledUp.value,
        store.unseenCount.value,
      ];
      if (!frame) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          setFrame((n) => n + 1);
        });
      }
    });
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, [store]);

  const messages = store.messages.peek();
  const reactions = store.reactionsByMessage.peek();
  const blocked = store.blockedUsers.peek();
  const pinned = store.pinnedSeqs.peek();
  const selectMode = store.selectMode.peek();
  const selected = store.selectedSeqs.peek();
  const pickerSeq = store.reactionPickerSeq.peek();
  const editing = store.editingMessage.peek();
  const editSeq = editing ? seqOf(editing) : 0;
  const edit: RowEdit | null = editing ? { content: editing.editContent, error: store.editError.peek() } : null;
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
    const flags = pairFlags(i > 0 ? messages[i - 1] : undefined, m);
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
        consecutive={flags.consecutive}
        separator={flags.separator}
        blocked={sender !== undefined && blocked.has(String(sender))}
        pinned={pinned.has(seq)}
        selected={selected.has(seq)}
        selectMode={selectMode}
        replied={ref > 0 ? bySeq.get(ref) : undefined}
        reactions={reactions[rowKey(m)]}
        pickerOpen={pickerSeq !== null && pickerSeq === seq}
        edit={editSeq !== 0 && editSeq === seq && !m._optimistic ? edit : null}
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
        // The page keeps the reader's place itself when older messages go in above; the
        // browser's own anchoring would move the view a second time.
        style={{ overflowAnchor: 'none' }}
        tabIndex={0}
        onKeyDown={listKeyDown}
        onScroll={() => handleTimelineScroll(store)}
      >
        {store.loadingMore.peek() && (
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
      {store.scrolledUp.peek() && (
        <button
          type="button"
          class="scroll-fab"
          title="Jump to latest"
          aria-label="Jump to latest"
          onClick={() => jumpToBottom(store)}
        >
          ↓
          {store.unseenCount.peek() > 0 && <span class="fab-badge">{store.unseenCount.peek()}</span>}
        </button>
      )}
    </div>
  );
}
