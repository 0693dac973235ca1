import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, test } from 'vitest';
import { fixture, showChannel } from './test-env';
import { ThreadPanel } from './ThreadPanel';

let host: HTMLElement;
afterEach(() => {
  render(null, host.lastElementChild!);
  host.remove();
});

test('closing the thread leaves the keyboard in the message box', () => {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.threadOpen.value = true;
  f.store.threadParent.value = { seq: 3, sender_name: 'Bo', content: 'parent' };
  host = document.createElement('div');
  host.className = 'chat-layout';
  host.innerHTML = '<textarea class="message-input"></textarea><div></div>';
  document.body.append(host);
  act(() => render(<ThreadPanel store={f.store} />, host.lastElementChild!));
  const close = host.querySelector<HTMLElement>('[aria-label="Close thread"]')!;
  close.focus();
  act(() => close.click());
  expect([f.store.threadOpen.value, document.activeElement?.className]).toEqual([false, 'message-input']);
});
