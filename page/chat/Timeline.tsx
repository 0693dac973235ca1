// The scrolling column of the current channel's messages. Only the rows near the viewport are
// drawn: the rows above and below count at their measured heights (or the average, for rows
// never drawn) as padding of the row list, so the scrollbar covers the whole channel.
import { effect } from '@preact/signals';
import { typingLine } from './attention';
import type { JSX } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { isConsecutive, localMidnight, needsDateSeparator, type TimedMessage } from './format';
import { gapRows } from './gaps';
import { selectChannel } from './channels';
import { channelOf, replyToOf, senderIdOf, seqOf, type ChatMessage } from './message';
import { MessageRow, type RowEdit } from './MessageRow';
import { MissingMessagesRow } from './MissingMessagesRow';
import { rowActions } from './row-actions';
import { listKeyDown } from './row-keys';
import { isCurrent, type ChatStore } from './store';
import {
  EDGE_PX,
  glide,
  handleTimelineScroll,
  highlightRow,
  jumpToBottom,
  loadOlderNearTop,
  noteScrollPosition,
} from './timeline';
import { covers, rangeAround, RowHeights, rowAt, RowOffsets, type RowRange } from './windowing';
import { asText } from '../wire/values';

function rowKey(m: ChatMessage): string {
  return `${String(channelOf(m) ?? '')}-${seqOf(m)}`;
}

/** Drawn beyond each edge of the viewport, in pixels. */
const OVERSCAN_PX = 600;
/** A scroll that leaves less than this drawn beyond an edge draws a new window. */
const MIN_OVERSCAN_PX = 200;
/** The most rows a text selection keeps drawn. */
const MAX_SELECTED_ROWS = 1000;
/** About one frame: changes closer together than this are drawn together. */
const FRAME_MS = 16;
/** How often the day is checked, so "Today" and "Yesterday" follow the clock past midnight. */
const DAY_CHECK_MS = 30_000;

/**
 * What rows read about each other, and the windowing keys: row `i` is message `i` of the list.
 * Its collections only grow while messages arrive at the end, so a listing shares them with the
 * one before it; a listing is read only while it is the newest.
 */
interface Listing {
  /** The number of rows. */
  length: number;
  keys: string[];
  indexOfKey: Map<string, number>;
  bySeq: Map<number, ChatMessage>;
  /** Replies per message number. */
  replies: Map<number, number>;
}

// One pass over the list for what rows read about each other and for the windowing keys.
function listingOf(messages: readonly ChatMessage[]): Listing {
  const listing: Listing = { length: 0, keys: [], indexOfKey: new Map(), bySeq: new Map(), replies: new Map() };
  for (const m of messages) addRow(listing, m);
  return listing;
}

function addRow(listing: Listing, m: ChatMessage): void {
  const i = listing.length++;
  const s = seqOf(m);
  if (s && !listing.bySeq.has(s)) listing.bySeq.set(s, m);
  const r = replyToOf(m);
  if (r > 0) listing.replies.set(r, (listing.replies.get(r) ?? 0) + 1);
  let key = rowKey(m);
  // History pages are not checked against each other, so a key may repeat.
  if (listing.indexOfKey.has(key)) key = `${key}#${i}`;
  listing.indexOfKey.set(key, i);
  listing.keys.push(key);
}

/** The list a listing was made for, and how long it was then (arrivals grow it in place). */
interface Listed {
  messages: readonly ChatMessage[];
  length: number;
  listing: Listing;
}

/**
 * The listing of `messages`. A list that only grew at its end (messages arriving, the common
 * case) extends the previous listing, whose collections it takes over, so a burst costs the new
 * rows rather than the whole channel; any other change builds it again.
 */
function nextListing(prev: Listed | null, messages: readonly ChatMessage[]): Listing {
  if (!prev || messages.length <= prev.length) return listingOf(messages);
  // The same list grown in place shares its start by construction; another one is compared.
  if (messages !== prev.messages) {
    for (let i = 0; i < prev.length; i++) if (messages[i] !== prev.messages[i]) return listingOf(messages);
  }
  const listing: Listing = { ...prev.listing };
  for (let i = prev.length; i < messages.length; i++) addRow(listing, messages[i]);
  return listing;
}

/**
 * What the window remembers between renders and scroll events. The view either follows the end
 * (`stick`) or holds the reader's row (`anchor`) where it was; only the reader moving the view
 * switches between the two, never content changing size.
 */
interface WindowState {
  heights: RowHeights;
  listing: Listing | null;
  offsets: RowOffsets;
  /** The rows drawn by the last render. */
  drawn: RowRange;
  /** Rows going in below keep the end in view. */
  stick: boolean;
  /** The row at the top of the view and how far its top sits below the view's top. */
  anchor: { key: string; delta: number } | null;
  /** The scroll position last set here or seen here; any other position is the reader's doing. */
  lastTop: number;
  /** Gliding to the end: the target is renewed as the rows on the way are measured. */
  gliding: boolean;
  /** A reveal waiting for its row to be drawn. */
  reveal: { seq: number; tries: number } | null;
  observer: ResizeObserver | null;
  observed: Set<Element>;
  /** Renders asked for by settling in a row, to stop a layout that never settles. */
  chained: number;
  /** The list at the last automatic attempt to load older history: one attempt per list. */
  olderFor: Listing | null;
  channel: unknown;
}

function newWindow(): WindowState {
  const heights = new RowHeights();
  return {
    heights,
    listing: null,
    offsets: new RowOffsets(heights),
    drawn: { start: 0, end: 0 },
    stick: true,
    anchor: null,
    lastTop: 0,
    gliding: false,
    reveal: null,
    observer: null,
    observed: new Set(),
    chained: 0,
    olderFor: null,
    channel: undefined,
  };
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
      <span class="typing-text">{typingLine(names)}</span>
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
  const rowsRef = useRef<HTMLDivElement>(null);
  /** The list the last render drew, and its length then. */
  const rendered = useRef<{ messages: readonly ChatMessage[]; length: number } | null>(null);
  const actions = useMemo(() => rowActions(store), [store]);
  const [, setFrame] = useState(0);
  const redraw = () => setFrame((n) => n + 1);
  const [win] = useState(newWindow);
  /** When the last render ran, for whatever reason. */
  const drawnAt = useRef(-Infinity);

  // Top of the row list inside the scrolled content (below the loading row).
  const rowsTop = (el: HTMLElement, rows: HTMLElement) =>
    rows.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop;

  // The room the rows not drawn take, above and below the drawn ones.
  const applyPadding = (rows: HTMLElement) => {
    const style = rows.style as unknown as Record<string, string>;
    for (const [k, v] of Object.entries(roomOf(win))) if (style[k] !== v) style[k] = v;
  };

  // The anchor is read from the drawn rows themselves, so rounding in the heights of the rows
  // above it never moves what the reader sees.
  const noteAnchor = (el: HTMLElement, rows: HTMLElement) => {
    const listing = win.listing;
    if (!listing?.length) {
      win.anchor = null;
      return;
    }
    const viewTop = el.getBoundingClientRect().top;
    for (const child of rows.children) {
      const key = (child as HTMLElement).dataset.key;
      if (key === undefined) continue;
      const box = child.getBoundingClientRect();
      if (box.bottom > viewTop) {
        // Drawn rows all below the view (a jump, before the rows there are drawn) are not what
        // the reader sees: the row at the view's top is found from the offsets instead.
        if (box.top < viewTop + el.clientHeight) {
          win.anchor = { key, delta: anchorTop(child) - viewTop };
          return;
        }
        break;
      }
    }
    const base = rowsTop(el, rows);
    const i = rowAt(win.offsets, el.scrollTop - base);
    win.anchor = { key: listing.keys[i], delta: base + win.offsets.top(i) - el.scrollTop };
  };

  // Whether the drawn rows leave too little beyond an edge of the view.
  const short = (el: HTMLElement, rows: HTMLElement) =>
    !covers(win.drawn, rangeAround(win.offsets, el.scrollTop - rowsTop(el, rows), el.clientHeight, MIN_OVERSCAN_PX));

  const drawnRow = (rows: HTMLElement, key: string): HTMLElement | undefined =>
    [...rows.children].find((c) => (c as HTMLElement).dataset.key === key) as HTMLElement | undefined;

  // Rows measured since the last look: their heights are kept and the offsets follow.
  const measure = (rows: HTMLElement, listing: Listing) => {
    const present = new Set<Element>();
    for (const child of rows.children) {
      const key = (child as HTMLElement).dataset.key;
      if (key === undefined) continue;
      present.add(child);
      if (win.observer && !win.observed.has(child)) {
        win.observer.observe(child);
        win.observed.add(child);
      }
      // A row always takes room; nothing measured (no layout at all) keeps the estimate.
      const px = child.getBoundingClientRect().height;
      if (px > 0 && win.heights.set(key, px)) {
        const i = listing.indexOfKey.get(key);
        if (i !== undefined) win.offsets.measured(i, px);
      }
    }
    for (const old of win.observed) {
      if (!present.has(old)) {
        win.observer?.unobserve(old);
        win.observed.delete(old);
      }
    }
  };

  // The reader's view after a change of the rows: the reveal asked for, else the end when
  // following it, else the reader's row where it was.
  const place = (el: HTMLElement, rows: HTMLElement, listing: Listing) => {
    const { offsets } = win;
    const base = rowsTop(el, rows);
    const target = win.reveal ? indexOfSeq(listing, win.reveal.seq) : undefined;
    if (target !== undefined) {
      const h = offsets.top(target + 1) - offsets.top(target);
      el.scrollTop = base + offsets.top(target) - Math.max(0, (el.clientHeight - h) / 2);
      const row = drawnRow(rows, listing.keys[target]);
      if (row) {
        win.reveal = null;
        highlightRow(store, row.querySelector('[data-seq]') ?? row);
      } else if (++win.reveal!.tries > 3) {
        win.reveal = null;
      }
      return;
    }
    win.reveal = null;
    if (win.stick) {
      win.gliding = false;
      el.scrollTop = el.scrollHeight;
    } else if (win.gliding) {
      glide(el);
    } else if (win.anchor) {
      const row = drawnRow(rows, win.anchor.key);
      const i = listing.indexOfKey.get(win.anchor.key);
      if (row) {
        const moved = anchorTop(row) - el.getBoundingClientRect().top - win.anchor.delta;
        if (Math.abs(moved) >= 0.5) el.scrollTop += moved;
      } else if (i !== undefined) {
        const top = base + offsets.top(i) - win.anchor.delta;
        if (Math.abs(top - el.scrollTop) >= 0.5) el.scrollTop = top;
      }
    }
  };

  // After each render and each change of a drawn row's size: measure the drawn rows, place the
  // view, and draw again if the window falls short of it.
  // A view with nothing to scroll asks for the page before it, once per state of the list. A page
  // still loading (perhaps the channel left just now) holds the attempt until it ends.
  const pageBackOnce = (listing: Listing) => {
    if (win.olderFor === listing || store.loadingMore.peek()) return;
    win.olderFor = listing;
    loadOlderNearTop(store);
  };

  const settle = () => {
    const el = ref.current;
    const rows = rowsRef.current;
    const listing = win.listing;
    if (!el) return;
    const pending = store.internal.pendingScroll;
    store.internal.pendingScroll = null;
    if (!rows || !listing?.length) {
      // Nothing to read: the next rows start at the end. Older messages may still be there
      // (a page of only messages deleted for this reader shows nothing).
      win.stick = true;
      win.anchor = null;
      win.lastTop = el.scrollTop;
      if (listing) pageBackOnce(listing);
      return;
    }
    // The room around the rows first, before anything reads the layout, so the browser never
    // sees new rows with the old room around them (it would clamp the scroll position).
    applyPadding(rows);
    measure(rows, listing);
    applyPadding(rows);

    if (pending?.kind === 'bottom') {
      win.stick = true;
      win.gliding = false;
    } else {
      // A move whose scroll event has not come yet is the reader's, unless the browser clamped
      // the view at a shorter end.
      const moved = el.scrollTop - win.lastTop;
      const atEnd = isAtEnd(el);
      if (Math.abs(moved) >= 1 && !(atEnd && moved < 0)) {
        if (win.anchor) win.anchor.delta -= moved;
        if (!win.gliding) win.stick = atEnd;
      }
    }
    place(el, rows, listing);
    win.lastTop = el.scrollTop;
    // A view that ends up at the end follows it, whatever brought it there.
    if (!win.reveal && isAtEnd(el)) win.stick = true;
    noteAnchor(el, rows);

    if ((short(el, rows) || win.reveal) && win.chained < 8) {
      win.chained += 1;
      redraw();
    } else {
      win.chained = 0;
    }
    noteScrollPosition(store);
    // A first page too short to scroll gives no scroll event to page back from.
    if (el.scrollHeight <= el.clientHeight || el.scrollTop < EDGE_PX) pageBackOnce(listing);
  };

  useLayoutEffect(() => {
    store.internal.timeline = ref.current;
    store.internal.timelineView = {
      reveal: (seq) => {
        const listing = win.listing;
        if (!listing || indexOfSeq(listing, seq) === undefined) return false;
        win.reveal = { seq, tries: 0 };
        win.stick = false;
        win.gliding = false;
        redraw();
        return true;
      },
      glideToEnd: () => {
        const el = ref.current;
        if (!el) return;
        // From far away, across rows never drawn, the view goes to the end at once.
        if (el.scrollTop < el.scrollHeight - el.clientHeight * 3) {
          win.stick = true;
          redraw();
          return;
        }
        win.gliding = true;
        glide(el);
      },
    };
    win.observer =
      typeof ResizeObserver === 'function'
        ? new ResizeObserver((entries) => {
            // A drawn row changed size (an image loaded, a reaction went in) or the view did. Rows
            // just drawn report the size they were measured at when drawn: nothing to redo.
            if (entries.every((e) => sizeKnown(win.heights, e))) return;
            settle();
          })
        : null;
    if (ref.current) win.observer?.observe(ref.current);
    return () => {
      win.observer?.disconnect();
      win.observer = null;
      win.observed.clear();
      store.internal.timeline = null;
      store.internal.timelineView = null;
    };
  }, [store]);
  // Runs after every render, before paint.
  useLayoutEffect(settle);

  // The state is read without subscribing; this effect asks for one render per change. A change
  // after a quiet spell is drawn at once, at the end of the task that made it, so the work is
  // done between frames rather than inside the next one (where it would hold back whatever else
  // that frame shows, such as the letter just typed). Changes coming faster than frames are
  // drawn once per frame.
  useEffect(() => {
    let frame = 0;
    const draw = () => {
      frame = 0;
      redraw();
    };
    const stop = effect(() => {
      void [
        store.messages.value,
        store.messagesAppended.value,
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
        store.missingGaps.value,
        store.historyFailed.value,
      ];
      if (frame) return;
      if (performance.now() - drawnAt.current >= FRAME_MS) draw();
      else frame = requestAnimationFrame(draw);
    });
    let day = localMidnight(store.env.now());
    const stopDay = store.env.setInterval(() => {
      const now = localMidnight(store.env.now());
      if (now !== day) {
        day = now;
        redraw();
      }
    }, DAY_CHECK_MS);
    return () => {
      stop();
      stopDay();
      cancelAnimationFrame(frame);
    };
  }, [store]);

  const onScroll = () => {
    const el = ref.current;
    const rows = rowsRef.current;
    if (!el) return;
    if (Math.abs(el.scrollTop - win.lastTop) >= 1) {
      // The reader moved the view (or the browser clamped it at a shorter end).
      win.lastTop = el.scrollTop;
      win.stick = isAtEnd(el);
      if (win.stick) win.gliding = false;
      if (rows) noteAnchor(el, rows);
    }
    // An event from before the last change of the list (a channel just emptied, its history just
    // come) says nothing about where the reader is in the new one.
    const list = store.messages.peek();
    const drew = rendered.current;
    if (drew && list === drew.messages && list.length === drew.length) handleTimelineScroll(store);
    else noteScrollPosition(store);
    if (rows && short(el, rows)) redraw();
  };

  drawnAt.current = performance.now();
  const messages = store.messages.peek();
  const failed = store.historyFailed.peek();
  const reactions = store.reactionsByMessage.peek();
  const blocked = store.blockedUsers.peek();
  const pinned = store.pinnedSeqs.peek();
  const selectMode = store.selectMode.peek();
  const selected = store.selectedSeqs.peek();
  const pickerSeq = store.reactionPickerSeq.peek();
  const editing = store.editingMessage.peek();
  const editSeq = editing ? seqOf(editing) : 0;
  // Numbers repeat across channels: after a change of channel the edit box and the quick-reaction
  // row stay on their own message.
  const ownChannel = (its: unknown) => (m: ChatMessage) => {
    const c = channelOf(m);
    return its === undefined || c === undefined || c === its;
  };
  const editHere = ownChannel(editing ? channelOf(editing) : undefined);
  const pickerHere = ownChannel(store.internal.pickerChannel);
  const edit: RowEdit | null = editing ? { content: editing.editContent, error: store.editError.peek() } : null;
  const { userInfo } = store.env.session();
  // A pill is the user's own by `id` alone, as the toggle decides whether a click removes it.
  const me = userInfo.id;
  const selfName = asText(userInfo.name);
  const selfUserName = asText(userInfo.user_name);

  // Arrivals grow the list in place: its length tells a new state of it as well as its identity.
  const listed = useRef<Listed | null>(null);
  const listing = useMemo(() => {
    const prev = listed.current;
    const next = nextListing(prev, messages);
    listed.current = { messages, length: messages.length, listing: next };
    const channel = store.currentChannel.peek()?.id;
    if (channel !== win.channel) {
      // Heights of another channel's rows are not needed again.
      win.channel = channel;
      win.heights.keepOnly(new Set(next.keys));
    }
    if (prev && next.keys === prev.listing.keys) win.offsets.append(next.keys, prev.length);
    else win.offsets.reset(next.keys);
    win.listing = next;
    return next;
  }, [messages, messages.length]);
  const missing = store.missingGaps.peek();
  const holes = useMemo(() => gapRows(messages, missing), [messages, messages.length, missing]);
  const offsets = win.offsets;
  const total = offsets.top(offsets.length);

  // Where the view will be once this render settles.
  const el = ref.current;
  const rowsEl = rowsRef.current;
  const viewport = el?.clientHeight || innerHeight;
  const base = el && rowsEl ? rowsTop(el, rowsEl) : 0;
  let top: number;
  const revealAt = win.reveal ? indexOfSeq(listing, win.reveal.seq) : undefined;
  if (revealAt !== undefined) top = offsets.top(revealAt) - viewport / 2;
  else if (store.internal.pendingScroll?.kind === 'bottom' || win.stick || !el) top = total - viewport;
  else if (win.anchor && listing.indexOfKey.has(win.anchor.key))
    top = offsets.top(listing.indexOfKey.get(win.anchor.key)!) - win.anchor.delta;
  else top = el.scrollTop - base;
  const drawn = rangeAround(offsets, Math.max(0, top), viewport, OVERSCAN_PX);
  // The rows holding the ends of a text selection stay drawn, with those between them and the
  // view, so a selection dragged over many rows keeps its start; up to a bound, past which the
  // view moved away from a selection left behind rather than carrying it along.
  const sel = getSelection();
  for (const node of sel?.isCollapsed === false ? [sel.anchorNode, sel.focusNode] : []) {
    const i = indexOfRow(listing, node?.parentElement);
    if (i! >= 0 && Math.abs(i! - drawn.start) < MAX_SELECTED_ROWS) {
      drawn.start = Math.min(drawn.start, i!);
      drawn.end = Math.max(drawn.end, i! + 1);
    }
  }
  win.drawn = drawn;
  rendered.current = { messages, length: messages.length };
  // A focused row about to go out of the drawn ones hands the keyboard to the list, which keeps
  // its keys; removed with its row, the focus would fall to nothing and the keys with it.
  const heldAt = indexOfRow(listing, document.activeElement) ?? drawn.start;
  if (!(heldAt >= drawn.start && heldAt < drawn.end)) el?.focus({ preventScroll: true });

  const nowMs = localMidnight(store.env.now());
  const rows: JSX.Element[] = [];
  for (let i = drawn.start; i < drawn.end; i++) {
    const key = listing.keys[i];
    const m = messages[i];
    const flags = pairFlags(i > 0 ? messages[i - 1] : undefined, m);
    const seq = seqOf(m);
    const sender = senderIdOf(m);
    const ref = replyToOf(m);
    rows.push(
      <div class="timeline-row" key={key} data-key={key}>
        {holes.has(i) && <MissingMessagesRow store={store} gap={holes.get(i)!} />}
        <MessageRow
          msg={m}
          consecutive={flags.consecutive}
          separator={flags.separator}
          blocked={sender !== undefined && blocked.has(String(sender))}
          pinned={pinned.has(seq)}
          selected={selected.has(seq)}
          selectMode={selectMode}
          replied={ref > 0 ? listing.bySeq.get(ref) : undefined}
          reactions={reactions[rowKey(m)]}
          pickerOpen={pickerSeq === seq && pickerHere(m)}
          edit={editSeq !== 0 && editSeq === seq && !m._optimistic && editHere(m) ? edit : null}
          threadCount={listing.replies.get(seq) ?? 0}
          ownId={me}
          selfName={selfName}
          selfUserName={selfUserName}
          filesBase={filesBase}
          actions={actions}
          nowMs={nowMs}
        />
      </div>,
    );
  }

  return (
    <div class="messages-column">
      <div
        class="messages"
        role="log"
        aria-label="Messages"
        ref={ref}
        // The page keeps the reader's place itself when rows go in above or are measured; the
        // browser's own anchoring would move the view a second time.
        style={{ overflowAnchor: 'none' }}
        tabIndex={0}
        onKeyDown={listKeyDown}
        onScroll={onScroll}
        onWheel={() => (win.gliding = false)}
      >
        {store.loadingMore.peek() && (
          <div class="loading-more">
            <div class="loading-spinner" />
            Loading more messages...
          </div>
        )}
        {failed && isCurrent(store, failed.id) && (
          <div class="missing-messages" role="status">
            History could not be loaded
            <button class="missing-load" onClick={() => void selectChannel(store, failed)}>
              Try again
            </button>
          </div>
        )}
        {messages.length === 0 ? (
          // Shown once the channel is known to be empty, not while its first page is on its way.
          !store.firstPageLoading.peek() && (
            <div class="empty-state">
              <div class="empty-icon">💬</div>
              <p>No messages yet. Start the conversation!</p>
            </div>
          )
        ) : (
          <>
            <div
              class="timeline-rows"
              ref={rowsRef}
              // Set with the rows, so no layout ever sees the new rows with the old room around them.
              style={roomOf(win)}
            >
              {rows}
            </div>
            <TypingRow store={store} />
          </>
        )}
      </div>
      {store.scrolledUp.peek() && (
        <button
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

/** The room the rows not drawn take, above and below the drawn ones. */
function roomOf({ offsets, drawn }: WindowState): { paddingTop: string; paddingBottom: string } {
  return {
    paddingTop: `${offsets.top(drawn.start)}px`,
    paddingBottom: `${offsets.top(offsets.length) - offsets.top(drawn.end)}px`,
  };
}

/** Whether a row reports the height it was last measured at. */
function sizeKnown(heights: RowHeights, entry: ResizeObserverEntry): boolean {
  const key = (entry.target as HTMLElement).dataset?.key;
  const box = entry.borderBoxSize?.[0];
  // A row without a key is never measured: its height is unknown.
  return box !== undefined && heights.get(key!) === box.blockSize;
}

/** Whether the view shows the very end of its content. */
function isAtEnd(el: HTMLElement): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= 1;
}

/**
 * Where a row is held when rows change around it: its message, not the date line above it,
 * which goes away when the day's earlier messages go in above.
 */
function anchorTop(row: Element): number {
  return (row.querySelector('[data-seq]') ?? row).getBoundingClientRect().top;
}

/** The index of the row holding `el`: undefined outside the rows, -1 for a row gone from the list. */
function indexOfRow(listing: Listing, el: Element | null | undefined): number | undefined {
  const row = el?.closest<HTMLElement>('.timeline-row');
  return row ? (listing.indexOfKey.get(row.dataset.key!) ?? -1) : undefined;
}

function indexOfSeq(listing: Listing, seq: number): number | undefined {
  const m = listing.bySeq.get(seq);
  return m && listing.indexOfKey.get(rowKey(m));
}
