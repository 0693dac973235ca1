// The open context menu, drawn inside the chat body at the position its operation chose.
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { ChatStore, ContextMenuState } from '../../chat/store';
import { closeContextMenu, menuEntries, SEPARATOR, type MenuEntry } from './context-menu';
import { focusComposer } from '../lazy';

function items(root: HTMLElement | null): HTMLElement[] {
  return root ? [...root.querySelectorAll<HTMLElement>('.context-item')] : [];
}

export function ContextMenu({ store, menu }: { store: ChatStore; menu: ContextMenuState }) {
  const ref = useRef<HTMLDivElement>(null);
  const entries = menuEntries(store, menu.msg);

  // The keyboard moves into the menu; when it closes, back to where it was (the row, for a
  // menu opened from the keyboard) unless an entry sent it elsewhere. Before paint, so a key
  // pressed right after the menu key already reaches the menu.
  useLayoutEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = ref.current;
    if (root) {
      // The room kept below the corner fits a short menu; a longer one (an own message's) is
      // lifted so that its last entries do not fall out of the window.
      root.style.top = `${menu.y}px`;
      const over = root.getBoundingClientRect().bottom - innerHeight;
      if (over > 0) root.style.top = `${Math.max(0, menu.y - over)}px`;
    }
    items(root)[0]?.focus();
    return () => {
      const now = document.activeElement;
      const lost = now === null || now === document.body || !now.isConnected || (root?.contains(now) ?? false);
      if (lost && before?.isConnected) before.focus();
    };
  }, [menu]);

  const run = (entry: MenuEntry) => {
    entry.run();
    if (entry.focus === 'composer') focusComposer();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const list = items(ref.current);
    const at = list.indexOf(document.activeElement as HTMLElement);
    const move = (to: number) => {
      e.preventDefault();
      list[(to + list.length) % list.length]?.focus();
    };
    if (e.key === 'ArrowDown') move(at + 1);
    else if (e.key === 'ArrowUp') move(at - 1);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(list.length - 1);
    else if (e.key === 'Tab') {
      e.preventDefault();
      closeContextMenu(store);
    }
  };

  return (
    <div
      class="context-menu"
      role="menu"
      aria-label="Message actions"
      ref={ref}
      style={{ left: `${menu.x}px`, top: `${menu.y}px` }}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      {entries.map((entry) =>
        entry.label === SEPARATOR ? (
          <div key={entry.label} class="context-separator" role="separator" />
        ) : (
          <button
            key={entry.label}
            role="menuitem"
            tabIndex={-1}
            class={entry.danger ? 'context-item danger' : 'context-item'}
            onClick={() => run(entry)}
          >
            <span class="context-icon" aria-hidden="true">
              {entry.icon}
            </span>
            {entry.label}
          </button>
        ),
      )}
    </div>
  );
}
