// The chat view's two document-wide handlers. Every key rule is tried on every key-down,
// so one Escape closes everything it applies to.
import type { ChatStore } from '../../chat/store';
import { closeSearch, toggleSearch } from '../search/search';
import { forInputMethod } from '../../chat/format/controls';

export interface DocumentKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
  code?: string;
  preventDefault(): void;
}

function leaveSelectMode(store: ChatStore): void {
  store.selectMode.value = false;
  if (store.selectedSeqs.value.size > 0) store.selectedSeqs.value = new Set();
}

export function handleDocumentKey(store: ChatStore, e: DocumentKey): void {
  // The letter K in any letter case, or, where the layout types no Latin letter, the key in its place.
  if ((e.ctrlKey || e.metaKey) && (/^[a-z]$/i.test(e.key) ? /k/i.test(e.key) : e.code === 'KeyK')) {
    e.preventDefault();
    toggleSearch(store);
  }
  // An Escape that drops an input method's candidate is the input method's alone.
  if (e.key !== 'Escape' || forInputMethod(e)) return;
  if (store.searchOpen.value) closeSearch(store);
  if (store.createChannelOpen.value) store.createChannelOpen.value = false;
  if (store.contextMenu.value) store.contextMenu.value = null;
  if (store.selectMode.value) leaveSelectMode(store);
}

/** A click anywhere outside the open context menu closes it. */
export function handleDocumentClick(store: ChatStore, target: EventTarget | null): void {
  if (!store.contextMenu.value) return;
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const inside = el !== null && el.closest('.context-menu') !== null;
  if (!inside) store.contextMenu.value = null;
}
