// What the tool panels show for the states their stores can be in.
import { afterEach, describe, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { fixture, historyRecord, showChannel, type Fixture } from '../chat/test-env';
import { GifPicker } from './gifs/GifPicker';
import { PinBanner } from './pins/PinBanner';
import { SearchDialog } from './search/SearchDialog';
import { BotPanel } from './bots/BotPanel';
import { ForwardPanel } from './forward/ForwardPanel';
import { CreateChannelDialog, NewDmDialog } from '../chat/dialogs';
import { UploadIndicator } from './attachments/UploadIndicator';
import { SelectBar } from './select/SelectBar';
import { deleteSelected, startSelect, toggleSelected } from './select/selection';
import { onMessageDelete } from '../chat/handlers';
import { messageKey } from '../chat/message';
import { GroupInfo } from './settings/GroupInfo';

let host: HTMLElement | null = null;
afterEach(() => {
  if (host) render(null, host);
  host?.remove();
  host = null;
});

function mount(f: Fixture, node: preact.VNode): HTMLElement {
  host = document.createElement('div');
  document.body.append(host);
  act(() => render(node, host!));
  return host;
}

const texts = (root: HTMLElement, selector: string) =>
  [...root.querySelectorAll(selector)].map((el) => el.textContent);

describe('the search dialog', () => {
  const long = 'deploy '.repeat(30);
  test.each([
    ['a blank query shows nothing', '   ', false, [], ''],
    ['a query without hits says so', 'zzz', false, [], 'No results found'],
    ['while searching', 'dep', true, [historyRecord(1)], 'Searching...'],
  ])('%s', (_name, query, busy, hits, shown) => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.searchQuery.value = query;
    f.store.searching.value = busy;
    f.store.searchResults.value = hits;
    const root = mount(f, <SearchDialog store={f.store} />);
    expect(root.querySelector('.search-results')?.textContent).toBe(shown);
    expect((root.querySelector('.search-input') as HTMLInputElement).placeholder).toBe('Search messages...');
  });

  test('hits show author, the first 120 characters with matches marked, and the time', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.searchQuery.value = 'Deploy';
    f.store.searchResults.value = [historyRecord(1, { sender_name: 'Cy', content: long })];
    const root = mount(f, <SearchDialog store={f.store} />);
    expect(texts(root, '.search-result-author')).toEqual(['Cy']);
    expect(root.querySelector('.search-result-text')?.textContent).toBe(long.slice(0, 120));
    // 17 whole words fit in 120 characters; the cut-off 18th is no match.
    expect(texts(root, '.search-result-text mark')).toHaveLength(17);
    expect(texts(root, '.search-result-channel')).toEqual(['#c1']);
    expect(root.querySelector('.search-result-time')?.textContent).toMatch(/\d\d:\d\d/);
  });

  test('a message the user deleted for themself is no hit, before the search or after it', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.searchQuery.value = 'deploy';
    f.store.searchResults.value = [historyRecord(1, { content: 'deploy a' }), historyRecord(2, { content: 'deploy b' })];
    f.store.hiddenMessages.value = new Set([messageKey('c1', 2)]);
    const root = mount(f, <SearchDialog store={f.store} />);
    expect(texts(root, '.search-result-text')).toEqual(['deploy a']);
    act(() => {
      f.store.hiddenMessages.value = new Set([messageKey('c1', 1), messageKey('c1', 2)]);
    });
    expect(root.querySelector('.search-results')?.textContent).toBe('No results found');
  });

  test('a click beside the dialog closes and empties it; a click inside, or a press dragged out of it, does not', () => {
    const f = fixture();
    f.store.searchOpen.value = true;
    f.store.searchQuery.value = 'q';
    const root = mount(f, <SearchDialog store={f.store} />);
    const overlay = root.querySelector('.search-overlay') as HTMLElement;
    const press = (el: Element) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    act(() => (root.querySelector('.search-dialog') as HTMLElement).click());
    expect(f.store.searchOpen.value).toBe(true);
    // A selection begun in the field and let go over the dimmed area.
    act(() => {
      press(root.querySelector('.search-input')!);
      overlay.click();
    });
    expect(f.store.searchOpen.value).toBe(true);
    act(() => {
      press(overlay);
      overlay.click();
    });
    expect([f.store.searchOpen.value, f.store.searchQuery.value]).toEqual([false, '']);
  });
});

test.each([
  ['the forward panel', ForwardPanel, '.search-overlay', '.forward-panel', (f: Fixture) => f.store.forwardMessages.value !== null],
  ['the bots panel', BotPanel, '.search-overlay', '.bot-panel input', (f: Fixture) => f.store.botsOpen.value],
  ['the create-channel dialog', CreateChannelDialog, '.search-overlay', '.create-channel-modal input', (f: Fixture) => f.store.createChannelOpen.value],
  ['the direct-message dialog', NewDmDialog, '.modal-overlay', '.modal-input', (f: Fixture) => f.store.dmDialogOpen.value],
] as const)('%s closes on a click on its overlay, not on a press dragged out of it', (_name, Panel, outside, inside, open) => {
  const f = fixture();
  f.store.forwardMessages.value = [historyRecord(1)];
  f.store.botsOpen.value = true;
  // A count the service has given shows the bots form, whose field is pressed.
  f.store.botCount.value = 0;
  f.store.createChannelOpen.value = true;
  f.store.dmDialogOpen.value = true;
  const root = mount(f, <Panel store={f.store} />);
  const overlay = root.querySelector(outside) as HTMLElement;
  const press = (el: Element) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  act(() => {
    press(root.querySelector(inside)!);
    overlay.click();
  });
  expect(open(f)).toBe(true);
  act(() => {
    press(overlay);
    overlay.click();
  });
  expect(open(f)).toBe(false);
});

// A dialog over the window takes the keyboard as it opens, so that Tab does not wander among the
// controls it covers.
test.each([
  ['the forward panel', ForwardPanel, '.forward-panel'],
  ['My Bots', BotPanel, '.bot-panel'],
  ['Group Info', GroupInfo, '.settings-panel'],
  ['the search dialog', SearchDialog, '.search-dialog'],
  ['the GIF picker', GifPicker, '.gif-picker'],
  ['the direct-message dialog', NewDmDialog, '.modal'],
] as const)('%s takes the keyboard when it opens', (_name, Panel, panel) => {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.forwardMessages.value = [historyRecord(1)];
  f.store.botsOpen.value = f.store.settingsOpen.value = f.store.dmDialogOpen.value = true;
  const root = mount(f, <Panel store={f.store} />);
  expect(root.querySelector(panel)?.contains(document.activeElement)).toBe(true);
});

describe('the GIF picker', () => {
  test.each([
    ['while loading', true, [], 'Searching...', 0],
    ['nothing found', false, [], 'No GIFs found', 0],
    ['results in order', false, [{ url: 'u1', title: 'one' }, { url: 'u2', preview: 'p2' }], '', 2],
  ])('%s', (_name, loading, results, status, items) => {
    const f = fixture();
    f.store.gifLoading.value = loading;
    f.store.gifResults.value = results;
    const root = mount(f, <GifPicker store={f.store} />);
    expect(root.querySelector('.gif-grid')?.textContent).toBe(status);
    const imgs = [...root.querySelectorAll<HTMLImageElement>('.gif-item img')];
    expect(imgs).toHaveLength(items);
    if (items) expect(imgs.map((i) => [i.getAttribute('src'), i.alt, i.getAttribute('loading')])).toEqual([
      ['u1', 'one', 'lazy'],
      ['p2', '', 'lazy'],
    ]);
    expect(root.querySelector('.gif-powered')?.textContent).toBe('Powered by Tenor');
  });
});

describe('the pinned bar', () => {
  test('collapsed it previews the last pin; expanded it lists them all with unpin buttons', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.pinnedMessages.value = [
      historyRecord(1, { sender_name: 'Ann', content: 'older' }),
      historyRecord(2, { sender_name: 'Cy', content: 'newer' }),
    ];
    const root = mount(f, <PinBanner store={f.store} />);
    const main = root.querySelector('.pin-banner-main') as HTMLElement;
    expect(main.textContent).toBe('📌2 pinned messages— Cy: newer▼');
    act(() => main.click());
    expect(main.textContent).toBe('📌2 pinned messages▲');
    expect(texts(root, '.pin-banner-list .pin-jump')).toEqual(['Annolder', 'Cynewer']);
    expect([...root.querySelectorAll('.unpin-btn')].map((b) => b.getAttribute('title'))).toEqual(['Unpin', 'Unpin']);
  });

  test('no pins, no bar', () => {
    const f = fixture();
    expect(mount(f, <PinBanner store={f.store} />).innerHTML).toBe('');
  });
});

test('the upload indicator shows how far the file has gone', () => {
  const f = fixture();
  f.store.uploading.value = true;
  f.store.uploadProgress.value = { loaded: 333, total: 1000 };
  const root = mount(f, <UploadIndicator store={f.store} />);
  expect(root.querySelector('.upload-indicator')?.textContent).toBe('Uploading...33%Cancel');
  expect(root.querySelector('progress')?.getAttribute('value')).toBe('33');
});

test('leaving select mode from its bar gives the keyboard to the message box, not to nothing', async () => {
  const f = fixture();
  showChannel(f, 'c1', [historyRecord(1)]);
  startSelect(f.store, historyRecord(1));
  const box = document.createElement('div');
  box.className = 'chat-layout';
  box.innerHTML = '<textarea class="message-input"></textarea>';
  document.body.append(box);
  const root = mount(f, <SelectBar store={f.store} />);
  root.querySelector<HTMLButtonElement>('.cancel')!.focus();
  root.querySelector<HTMLButtonElement>('.cancel')!.click();
  expect(f.store.selectMode.value).toBe(false);
  act(() => render(null, root));
  await Promise.resolve();
  expect(document.activeElement).toBe(box.firstChild);
  box.remove();
});

test('a selected message deleted by its author leaves the count and the delete question', async () => {
  const f = fixture();
  const [a, b] = [historyRecord(1), historyRecord(2)];
  showChannel(f, 'c1', [a, b]);
  startSelect(f.store, a);
  toggleSelected(f.store, b);
  const root = mount(f, <SelectBar store={f.store} />);
  act(() => onMessageDelete(f.store, { channel_id: 'c1', seq: 2 }));
  expect(root.querySelector('.select-count')?.textContent).toBe('1 selected');
  f.page.confirm = false;
  await deleteSelected(f.store);
  expect(f.confirms).toEqual(['Delete 1 selected messages?']);
  // With the last one gone there is nothing left to act on.
  act(() => onMessageDelete(f.store, { channel_id: 'c1', seq: 1 }));
  expect(root.querySelector('.select-count')?.textContent).toBe('0 selected');
  expect([...root.querySelectorAll<HTMLButtonElement>('.select-btn:not(.cancel)')].every((el) => el.disabled)).toBe(true);
});

test('the forward panel says when there is no other channel to forward to', () => {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.forwardMessages.value = [historyRecord(1)];
  const root = mount(f, <ForwardPanel store={f.store} />);
  expect(texts(root, '.forward-item')).toEqual([]);
  expect(texts(root, '.forward-empty')).toEqual(['No other channel to forward to']);
  act(() => showChannel(f, 'c2'));
  expect(texts(root, '.forward-item')).toEqual(['# c1']);
  expect(texts(root, '.forward-empty')).toEqual([]);
});
