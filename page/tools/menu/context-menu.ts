// The per-message context menu: where it opens, what it offers, and the touch long press.
import { deleteForMe, isOwn, replyTo, requestMessageDelete, startEdit } from '../../chat/actions';
import { contentOf, senderIdOf, seqOf, type ChatMessage } from '../../chat/message';
import { toggleReactionPicker } from '../../chat/reactions';
import { copyQuietly, type ChatStore } from '../../chat/store';
import { openThread } from '../../chat/thread';
import { isBlocked, toggleBlock } from '../block/blocking';
import { isPinned, togglePin } from '../pins/pins';
import { startSelect } from '../select/selection';

export const MENU_WIDTH_ROOM = 200;
export const MENU_HEIGHT_ROOM = 300;
export const LONG_PRESS_MS = 500;
const VIBRATE_MS = 50;

export interface Point {
  clientX: number;
  clientY: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The menu's corner relative to the timeline's box, kept inside it and never negative. */
export function menuPosition(p: Point, box: Box): { x: number; y: number } {
  const x = Math.min(p.clientX - box.left, box.width - MENU_WIDTH_ROOM);
  const y = Math.min(p.clientY - box.top, box.height - MENU_HEIGHT_ROOM);
  return { x: Math.max(0, x), y: Math.max(0, y) };
}

function timelineBox(store: ChatStore): Box {
  const el = store.internal.timeline;
  const rect = el?.getBoundingClientRect?.() ?? { left: 0, top: 0 };
  return { left: rect.left, top: rect.top, width: el?.clientWidth ?? 0, height: el?.clientHeight ?? 0 };
}

export function openContextMenu(store: ChatStore, p: Point, msg: ChatMessage): void {
  const { x, y } = menuPosition(p, timelineBox(store));
  store.contextMenu.value = { x, y, msg };
}

export function closeContextMenu(store: ChatStore): void {
  store.contextMenu.value = null;
}

export function startLongPress(store: ChatStore, p: Point, msg: ChatMessage): void {
  cancelLongPress(store);
  const at = { clientX: p.clientX, clientY: p.clientY };
  store.internal.cancelLongPress = store.env.setTimeout(() => {
    store.internal.cancelLongPress = null;
    store.env.page.vibrate(VIBRATE_MS);
    openContextMenu(store, at, msg);
  }, LONG_PRESS_MS);
}

export function cancelLongPress(store: ChatStore): void {
  store.internal.cancelLongPress?.();
  store.internal.cancelLongPress = null;
}

/** An entry is known by its label, unique in its menu. */
export interface MenuEntry {
  icon: string;
  label: string;
  danger?: boolean;
  /** Where the keyboard goes once the entry ran. */
  focus?: 'composer';
  run(): void;
}

/** The label of the separator, the entry with no action. */
export const SEPARATOR = '';

/** The entries for a message, top to bottom. */
export function menuEntries(store: ChatStore, msg: ChatMessage): MenuEntry[] {
  const own = isOwn(store, msg);
  const sender = senderIdOf(msg);
  const seq = seqOf(msg);
  const closing = (fn: () => void) => () => {
    closeContextMenu(store);
    fn();
  };
  const entries: MenuEntry[] = [
    { icon: '💬', label: 'Reply', focus: 'composer', run: closing(() => replyTo(store, msg)) },
    { icon: '🧵', label: 'View Thread', run: closing(() => void openThread(store, msg)) },
    { icon: '😀', label: 'React', run: closing(() => toggleReactionPicker(store, msg)) },
  ];
  if (!own && sender !== undefined) {
    const blocked = isBlocked(store, sender);
    const block: MenuEntry = {
      icon: blocked ? '✅' : '🚫',
      label: blocked ? 'Unblock User' : 'Block User',
      // The menu closes once the service has answered.
      run: () => void toggleBlock(store, sender),
    };
    // A blocked sender's row is a placeholder for a message the user chose not to see: its menu
    // only undoes the block.
    if (blocked) return [block];
    entries.push(block);
  }
  entries.push(
    { icon: '📋', label: 'Copy text', run: closing(() => void copyQuietly(store, contentOf(msg))) },
    { icon: '↗️', label: 'Forward', run: closing(() => (store.forwardMessages.value = [msg])) },
    { icon: '📌', label: isPinned(store, msg) ? 'Unpin' : 'Pin', run: closing(() => void togglePin(store, msg)) },
  );
  if (own) entries.push({ icon: '✏️', label: 'Edit', run: closing(() => startEdit(store, msg)) });
  entries.push({
    icon: '💾',
    label: 'Save as',
    run: closing(() => store.env.page.saveText(`message-${seq}.txt`, contentOf(msg))),
  });
  if (own) {
    entries.push(
      { icon: '🗑️', label: 'Delete for me', run: closing(() => deleteForMe(store, msg)) },
      {
        icon: '🗑️',
        label: 'Delete for everyone',
        danger: true,
        run: closing(() => void requestMessageDelete(store, msg)),
      },
    );
  }
  entries.push(
    { icon: '', label: SEPARATOR, run: () => undefined },
    {
      icon: '☑️',
      label: 'Select',
      run: closing(() => startSelect(store, msg)),
    },
  );
  return entries;
}


