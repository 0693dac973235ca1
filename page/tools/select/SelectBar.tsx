// The bar at the foot of the chat body while messages are being selected.
import type { ChatStore } from '../../chat/store';
import { copySelected, deleteSelected, exitSelectMode, forwardSelected, selectedMessages } from './selection';
import { usePanelFocus } from '../lazy';

export function SelectBar({ store }: { store: ChatStore }) {
  // Counted from the timeline: a chosen message deleted meanwhile is no longer there to act on.
  const count = selectedMessages(store).length;
  const none = count === 0;
  // Gone by Escape or Cancel, it leaves the keyboard in the message box.
  usePanelFocus();
  return (
    <div class="select-bar" role="toolbar" aria-label="Selected messages">
      <span class="select-count" role="status">
        {count} selected
      </span>
      {(
        [
          ['↗️ Forward', forwardSelected],
          ['🗑️ Delete', deleteSelected],
          ['📋 Copy', copySelected],
        ] as const
      ).map(([label, act]) => (
        <button key={label} class="select-btn" disabled={none} onClick={() => void act(store)}>
          {label}
        </button>
      ))}
      <button class="select-btn cancel" onClick={() => exitSelectMode(store)}>
        ✕ Cancel
      </button>
    </div>
  );
}
