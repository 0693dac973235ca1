// Keyboard use of the timeline: the list takes one tab stop, arrows move between rows, and the
// context-menu key or Shift+F10 opens a row's menu.
import type { ChatMessage } from './message';
import type { RowActions } from './row-actions';

// Rows that take the keyboard; a local copy not yet on the service has no menu and is passed over.
const ROW = '[data-seq][tabindex]';
const ARROW = /^Arrow(Up|Down)$/;

export { focusComposer } from '../tools/lazy';

function rowsOf(el: Element | null): HTMLElement[] {
  const list = el?.closest('.messages');
  return list ? [...list.querySelectorAll<HTMLElement>(ROW)] : [];
}

function focusRow(row: HTMLElement | undefined): void {
  if (!row) return;
  row.focus({ preventScroll: true });
  row.scrollIntoView?.({ block: 'nearest' });
}

export function isMenuKey(e: { key: string; shiftKey: boolean }): boolean {
  return e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10');
}

/**
 * Keys on a focused row; keys typed into a box inside the row are left alone. While messages are
 * being selected, Space and Enter choose the row as a click does.
 */
export function rowKeyDown(e: KeyboardEvent, msg: ChatMessage, actions: RowActions, selecting?: boolean): void {
  const row = e.currentTarget as HTMLElement;
  if (e.target !== row) return;
  if (selecting && (e.key === ' ' || e.key === 'Enter')) {
    e.preventDefault();
    actions.select(msg);
  }
  if (isMenuKey(e)) {
    e.preventDefault();
    const r = row.getBoundingClientRect();
    actions.menu({ clientX: r.left + 48, clientY: r.top + Math.min(r.height, 24) }, msg);
    return;
  }
  if (!ARROW.test(e.key)) return;
  e.preventDefault();
  const rows = rowsOf(row);
  // Past either end the row keeps the keyboard.
  focusRow(rows[rows.indexOf(row) + (e.key === 'ArrowUp' ? -1 : 1)] ?? row);
}

/**
 * Keys on the list: Home and End, on the list or a row, go at once to the top of what is loaded
 * and to the end. The rows drawn are only those near the view, so the first and last of them are
 * not the ends; the browser's own gliding move would stop short where the rows drawn on the way
 * are corrected to their measured heights. An arrow on the list moves into its rows, at the
 * newest drawn.
 */
export function listKeyDown(e: KeyboardEvent): void {
  const list = e.currentTarget as HTMLElement;
  const target = e.target as HTMLElement;
  const to = ({ Home: 0, End: list.scrollHeight } as Record<string, number>)[e.key];
  if (to !== undefined && (target === list || target.matches(ROW))) {
    e.preventDefault();
    list.scrollTop = to;
    return;
  }
  if (target !== list || !ARROW.test(e.key)) return;
  e.preventDefault();
  focusRow(rowsOf(list).at(-1));
}
