// Props shared by the page's controls.

/**
 * A plain button (one that submits nothing) whose tooltip and accessible name are the same text:
 * `<button class="x" {...namedButton('Close')}>`.
 */
export function namedButton(name: string): { type: 'button'; title: string; 'aria-label': string } {
  return { type: 'button', title: name, 'aria-label': name };
}
