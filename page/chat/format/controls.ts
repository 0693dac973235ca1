// Props shared by the page's controls.

/**
 * A plain button (one that submits nothing) whose tooltip and accessible name are the same text:
 * `<button class="x" {...namedButton('Close')}>`.
 */
export function namedButton(name: string): { type: 'button'; title: string; 'aria-label': string } {
  return { type: 'button', title: name, 'aria-label': name };
}

/**
 * Whether a key press belongs to an input method: one made while it composes, or the Enter or
 * Escape that ends its composition, which some engines send after the composition has ended
 * with only the key code 229 to tell it apart.
 */
export const forInputMethod = (e: { isComposing?: boolean; keyCode?: number }): boolean =>
  !!e.isComposing || e.keyCode === 229;

// Whether the last press of the mouse began inside a panel rather than on its overlay.
let pressedInside = false;

/**
 * Props of a dimmed overlay that a click on it closes. A press begun on the panel and let go
 * over the overlay (a text selection dragged past the panel's edge) is no such click.
 */
export function closingOverlay(close: () => void): {
  onMouseDown: (e: MouseEvent) => void;
  onClick: (e: MouseEvent) => void;
} {
  return {
    onMouseDown: (e) => void (pressedInside = e.target !== e.currentTarget),
    onClick: (e) => {
      if (e.target === e.currentTarget && !pressedInside) close();
    },
  };
}
