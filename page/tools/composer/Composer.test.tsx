import { afterEach, describe, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { fixture, showChannel, type Fixture } from '../../chat/test-env';
import { Composer } from './Composer';

let host: HTMLElement;
afterEach(() => {
  render(null, host);
  host.remove();
});

function mount(): { f: Fixture; input: HTMLTextAreaElement; q: (s: string) => HTMLElement | null } {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.currentChannel.value = { id: 'c1', name: 'general' };
  f.store.channelMembers.value = [
    { id: 'a', name: 'Mary Ann' },
    { id: 'b', name: 'bob' },
  ];
  host = document.createElement('div');
  document.body.append(host);
  act(() => render(<Composer store={f.store} />, host));
  const q = (s: string) => host.querySelector<HTMLElement>(s);
  return { f, input: q('.message-input') as HTMLTextAreaElement, q };
}

function type(input: HTMLTextAreaElement, text: string, caret = text.length) {
  act(() => {
    input.value = text;
    input.setSelectionRange(caret, caret);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function keyDown(input: HTMLTextAreaElement, key: string, shiftKey = false, isComposing = false, keyCode = 0): boolean {
  let ev!: KeyboardEvent;
  act(() => {
    ev = new KeyboardEvent('keydown', { key, shiftKey, isComposing, keyCode, bubbles: true, cancelable: true });
    input.dispatchEvent(ev);
  });
  return ev.defaultPrevented;
}

describe('Composer', () => {
  test('the send button waits for text that is not only white space', () => {
    const { input, q } = mount();
    const send = q('.send-btn') as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    expect(input.placeholder).toBe('Message #general...');
    type(input, '   ');
    expect(send.disabled).toBe(true);
    type(input, ' hi ');
    expect(send.disabled).toBe(false);
    expect(send.getAttribute('title')).toBe('Send');
  });

  test.each(['Cancel reply', 'Cancel edit'])('"%s" ends it and leaves the keyboard in the text area', (label) => {
    const { f, input, q } = mount();
    const msg = { seq: 4, channel_id: 'c1', sender_name: 'Bo', content: 'hi' };
    act(() => {
      f.store.replyTo.value = msg;
      f.store.editingMessage.value = { ...msg, editContent: 'hi' };
    });
    const button = q(`[aria-label="${label}"]`)!;
    button.focus();
    act(() => button.click());
    expect(q(`[aria-label="${label}"]`)).toBeNull();
    expect(document.activeElement).toBe(input);
  });

  test('Enter sends and empties the text area; Shift+Enter does not', () => {
    const { f, input } = mount();
    type(input, 'hello');
    expect(keyDown(input, 'Enter', true)).toBe(false);
    expect(f.sent('sendMessage')).toEqual([]);
    expect(keyDown(input, 'Enter')).toBe(true);
    expect(f.sent('sendMessage')).toEqual([['c1', 'hello', 0]]);
    expect(input.value).toBe('');
  });

  test('Enter that confirms an input method candidate does not send; composing keys still signal typing', () => {
    const { f, input } = mount();
    type(input, 'にほん');
    expect(keyDown(input, 'Enter', false, true)).toBe(false);
    // Some engines send that Enter once the composition has ended, marked only by the code 229.
    expect(keyDown(input, 'Enter', false, false, 229)).toBe(false);
    expect(f.sent('sendMessage')).toEqual([]);
    expect(f.sent('sendTyping')).toEqual([]);
    expect(input.value).toBe('にほん');
    expect(keyDown(input, 'Process', false, true)).toBe(false);
    expect(f.sent('sendTyping')).toEqual([['c1']]);
  });

  test('a mention is chosen with the mouse button going down, the caret after its space', () => {
    const { f, input, q } = mount();
    type(input, 'Hi @ma, ok', 6);
    const items = host.querySelectorAll('.mention-item');
    expect([...items].map((i) => i.textContent)).toEqual(['MMary Ann']);
    expect(items[0].classList.contains('active')).toBe(true);
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    act(() => {
      items[0].dispatchEvent(down);
    });
    expect(down.defaultPrevented).toBe(true);
    expect(input.value).toBe('Hi @[Mary Ann] , ok');
    expect(input.selectionStart).toBe(15);
    expect(document.activeElement).toBe(input);
    expect(q('.mention-popup')).toBeNull();
    expect(f.store.mentionOpen.value).toBe(false);
  });

  test('a caret moved away from the typed name (a click, Home) still has the name put in its place only', () => {
    const { input } = mount();
    type(input, 'hi @bo, ok', 6);
    expect(host.querySelectorAll('.mention-item')).toHaveLength(1);
    act(() => input.setSelectionRange(0, 0));
    keyDown(input, 'Enter');
    expect(input.value).toBe('hi @bob , ok');
    expect(input.selectionStart).toBe(8);
  });

  test('a send by the button takes the half-typed mention with it: no popup over the emptied box', () => {
    const { f, input, q } = mount();
    type(input, 'see @');
    expect(host.querySelectorAll('.mention-item')).toHaveLength(2);
    act(() => (q('.send-btn') as HTMLButtonElement).click());
    expect(f.sent('sendMessage')).toEqual([['c1', 'see @', 0]]);
    expect(input.value).toBe('');
    expect(q('.mention-popup')).toBeNull();
    // Enter in the empty box inserts nobody.
    keyDown(input, 'Enter');
    expect(input.value).toBe('');
  });

  test('a text emptied from outside the box (a scheduled send) gives the grown box its one line back', () => {
    const { f, input } = mount();
    type(input, 'one\ntwo\nthree');
    act(() => void (input.style.height = '90px'));
    act(() => void (f.store.composerText.value = ''));
    expect(input.value).toBe('');
    expect(input.style.height).toBe('auto');
  });

  test('an emoji replaces the selected text and the picker stays open', () => {
    const { input, q } = mount();
    type(input, 'say hello there');
    act(() => (q('.emoji-input-btn') as HTMLButtonElement).click());
    expect(q('.emoji-tab.active')?.textContent).toBe('😀');
    act(() => input.setSelectionRange(4, 9));
    act(() => (host.querySelector('.emoji-cell') as HTMLButtonElement).click());
    expect(input.value).toBe('say 😀 there');
    expect(input.selectionStart).toBe(6);
    expect(q('.emoji-input-picker')).not.toBeNull();
    act(() => (host.querySelectorAll('.emoji-tab')[2] as HTMLButtonElement).click());
    expect(host.querySelector('.emoji-cell')?.textContent).toBe('❤️');
    act(() => (q('.emoji-tab.cancel') as HTMLButtonElement).click());
    expect(q('.emoji-input-picker')).toBeNull();
  });

  test('closing the emoji picker from its own tabs gives the keyboard back to the text area', async () => {
    const { input, q } = mount();
    host.className = 'chat-layout';
    act(() => (q('.emoji-input-btn') as HTMLButtonElement).click());
    const close = q('.emoji-tab.cancel') as HTMLButtonElement;
    close.focus();
    act(() => close.click());
    await new Promise((done) => setTimeout(done, 5));
    expect(document.activeElement).toBe(input);
  });

  test('reply and edit bars show while pending; Escape clears both', () => {
    const { f, input, q } = mount();
    act(() => {
      f.store.replyTo.value = { seq: 7, sender_name: 'bob', content: 'the question' };
      f.store.editingMessage.value = { seq: 8, editContent: 'x' };
    });
    expect(q('.reply-preview-input')?.textContent).toBe('Replying to bobthe question✕');
    expect(q('.reply-preview-input strong')?.textContent).toBe('bob');
    expect(q('.edit-preview-input')?.textContent).toContain('Editing message');
    expect(input.placeholder).toBe('Reply...');
    keyDown(input, 'Escape');
    expect(q('.reply-preview-input')).toBeNull();
    expect(q('.edit-preview-input')).toBeNull();
  });

  test('the reply bar’s ✕ drops only the reply', () => {
    const { f, q } = mount();
    act(() => {
      f.store.replyTo.value = { seq: 7, sender_name: 'bob' };
    });
    act(() => (q('.reply-preview-input button') as HTMLButtonElement).click());
    expect(f.store.replyTo.value).toBeNull();
  });
});
