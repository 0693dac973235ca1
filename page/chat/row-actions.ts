// What a message row may ask for; the timeline hands every row the same set.
import { cancelEdit, replyTo, saveEdit, setEditContent } from './actions';
import type { ChatMessage } from './message';
import { toggleReaction, toggleReactionPicker } from './reactions';
import { discardLocalCopy, retryLocalCopy } from './sending';
import type { ChatStore } from './store';
import { openThread } from './thread';
import { cancelLongPress, openContextMenu, startLongPress, type Point } from '../tools/menu/context-menu';
import { toggleSelected } from '../tools/select/selection';

export interface RowActions {
  retry(msg: ChatMessage): void;
  discard(msg: ChatMessage): void;
  react(msg: ChatMessage, emoji: string): void;
  togglePicker(msg: ChatMessage): void;
  reply(msg: ChatMessage): void;
  thread(msg: ChatMessage): void;
  menu(at: Point, msg: ChatMessage): void;
  pressStart(at: Point, msg: ChatMessage): void;
  pressEnd(): void;
  select(msg: ChatMessage): void;
  editInput(text: string): void;
  /** Whether the edit box now drawn is the one just opened (once per edit). */
  editOpened(): boolean;
  saveEdit(): void;
  cancelEdit(): void;
}

export function rowActions(store: ChatStore): RowActions {
  return {
    retry: (m) => retryLocalCopy(store, m),
    discard: (m) => discardLocalCopy(store, m),
    react: (m, emoji) => toggleReaction(store, m, emoji),
    togglePicker: (m) => toggleReactionPicker(store, m),
    reply: (m) => replyTo(store, m),
    thread: (m) => void openThread(store, m),
    menu: (at, m) => openContextMenu(store, at, m),
    pressStart: (at, m) => startLongPress(store, at, m),
    pressEnd: () => cancelLongPress(store),
    select: (m) => toggleSelected(store, m),
    editInput: (text) => setEditContent(store, text),
    editOpened: () => {
      const opened = store.internal.editOpened;
      delete store.internal.editOpened;
      return !!opened;
    },
    saveEdit: () => saveEdit(store),
    cancelEdit: () => cancelEdit(store),
  };
}
