// The chat view's two document-wide handlers. Every key rule is tried on every key-down,
// so one Escape closes everything it applies to.
import type { ChatStore } from '../../chat/store';
import { closeSearch, toggleSearch } from '../search/search';
import { forInputMethod } from '../../chat/format/controls';
import { closeSettings } from '../settings/members';
import { exitSelectMode } from '../select/selection';

export interface DocumentKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
  code?: string;
  defaultPrevented?: boolean;
  preventDefault(): void;
}

export function handleDocumentKey(store: ChatStore, e: DocumentKey): void {
  // The letter K in any letter case, or, where the layout types no Latin letter, the key in its place.
  if ((e.ctrlKey || e.metaKey) && (/^[a-z]$/i.test(e.key) ? /k/i.test(e.key) : e.code === 'KeyK')) {
    e.preventDefault();
    toggleSearch(store);
  }
  // An Escape that drops an input method's candidate is the input method's alone.
  if (e.key !== 'Escape' || forInputMethod(e)) return;
  const { searchOpen, createChannelOpen, contextMenu } = store;
  // These close together and leave the panels below them open.
  const taken = searchOpen.value || createChannelOpen.value || contextMenu.value || e.defaultPrevented;
  if (searchOpen.value) closeSearch(store);
  createChannelOpen.value = false;
  contextMenu.value = null;
  exitSelectMode(store);
  if (taken) return;
  // Otherwise the panel drawn on top of the others closes (the topmost first).
  const s = store;
  const panels = [s.dmDialogOpen, s.botsOpen, s.forwardMessages, s.settingsOpen, s.scheduleOpen, s.emojiPickerOpen, s.gifPickerOpen];
  const top = panels.find((panel) => panel.value);
  if (top === s.settingsOpen) closeSettings(store);
  else if (top) top.value = top === s.forwardMessages ? null : false;
}

/** A click anywhere outside the open context menu closes it. */
export function handleDocumentClick(store: ChatStore, target: EventTarget | null): void {
  if (!store.contextMenu.value) return;
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const inside = el !== null && el.closest('.context-menu') !== null;
  if (!inside) store.contextMenu.value = null;
}
