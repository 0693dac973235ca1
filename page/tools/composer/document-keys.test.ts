import { describe, expect, test } from 'vitest';
import { fixture } from '../../chat/test-env';
import { handleDocumentClick, handleDocumentKey } from './document-keys';

interface Mods {
  ctrlKey?: boolean;
  metaKey?: boolean;
  isComposing?: boolean;
  keyCode?: number;
  code?: string;
  defaultPrevented?: boolean;
}

function press(key: string, mods: Mods = {}) {
  const e = { key, ctrlKey: false, metaKey: false, ...mods, prevented: false, preventDefault() {} };
  e.preventDefault = () => {
    e.prevented = true;
  };
  return e;
}

describe('document keys', () => {
  test.each([
    ['Ctrl+K opens search', press('k', { ctrlKey: true }), false, true, true],
    ['Cmd+K opens search', press('k', { metaKey: true }), false, true, true],
    ['Ctrl+K again closes it', press('k', { ctrlKey: true }), true, false, true],
    ['a bare k does nothing', press('k'), false, false, false],
    ['Ctrl+K with Caps Lock on', press('K', { ctrlKey: true, code: 'KeyK' }), false, true, true],
    // A layout whose letters are not Latin: the key in the place of K.
    ['Ctrl+K on a Cyrillic layout', press('л', { ctrlKey: true, code: 'KeyK' }), false, true, true],
    // A Latin layout that puts another letter there keeps that letter's meaning.
    ['Ctrl+T in the place of K does nothing', press('t', { ctrlKey: true, code: 'KeyK' }), false, false, false],
    ['Ctrl+K on a layout that moves it opens search', press('k', { ctrlKey: true, code: 'KeyV' }), false, true, true],
    ['Escape closes search', press('Escape'), true, false, false],
    // The Escape that drops an input method's candidate in the search field is the input method's.
    ['an Escape for an input method does not', press('Escape', { isComposing: true }), true, true, false],
    // Some engines send the key that ends a composition after it has ended, marked only by its code.
    ['nor one marked only by the code 229', press('Escape', { keyCode: 229 }), true, true, false],
  ])('%s', (_name, e, before, after, prevented) => {
    const f = fixture();
    f.store.searchOpen.value = before;
    handleDocumentKey(f.store, e);
    expect(f.store.searchOpen.value).toBe(after);
    expect(e.prevented).toBe(prevented);
  });

  test('one Escape closes everything it applies to', () => {
    const f = fixture();
    f.store.searchOpen.value = true;
    f.store.createChannelOpen.value = true;
    f.store.contextMenu.value = { x: 1, y: 2, msg: {} };
    f.store.selectMode.value = true;
    f.store.selectedSeqs.value = new Set([4]);
    handleDocumentKey(f.store, press('Escape'));
    expect(f.store.searchOpen.value).toBe(false);
    expect(f.store.createChannelOpen.value).toBe(false);
    expect(f.store.contextMenu.value).toBeNull();
    expect(f.store.selectMode.value).toBe(false);
    expect(f.store.selectedSeqs.value.size).toBe(0);
  });

  test('other keys leave the panels alone', () => {
    const f = fixture();
    f.store.createChannelOpen.value = true;
    f.store.contextMenu.value = { x: 1, y: 2, msg: {} };
    handleDocumentKey(f.store, press('Enter'));
    expect(f.store.createChannelOpen.value).toBe(true);
    expect(f.store.contextMenu.value).toEqual({ x: 1, y: 2, msg: {} });
  });
});

describe('Escape and the panels', () => {
  type Panel = 'dm' | 'bots' | 'forward' | 'settings' | 'schedule' | 'emoji' | 'gif';
  const open = (f: ReturnType<typeof fixture>, panels: Panel[]) => {
    const s = f.store;
    for (const p of panels) {
      if (p === 'dm') s.dmDialogOpen.value = true;
      if (p === 'bots') s.botsOpen.value = true;
      if (p === 'forward') s.forwardMessages.value = [{ seq: 1, content: 'x' }];
      if (p === 'settings') s.settingsOpen.value = true;
      if (p === 'schedule') s.scheduleOpen.value = true;
      if (p === 'emoji') s.emojiPickerOpen.value = true;
      if (p === 'gif') s.gifPickerOpen.value = true;
    }
  };
  const stillOpen = (f: ReturnType<typeof fixture>): Panel[] => {
    const s = f.store;
    const all: Array<[Panel, boolean]> = [
      ['dm', s.dmDialogOpen.value],
      ['bots', s.botsOpen.value],
      ['forward', s.forwardMessages.value !== null],
      ['settings', s.settingsOpen.value],
      ['schedule', s.scheduleOpen.value],
      ['emoji', s.emojiPickerOpen.value],
      ['gif', s.gifPickerOpen.value],
    ];
    return all.filter(([, on]) => on).map(([p]) => p);
  };

  // Each Escape closes the panel drawn on top, and only that one.
  test.each([
    [['gif'], []],
    [['emoji'], []],
    [['schedule'], []],
    [['settings'], []],
    [['forward'], []],
    [['bots'], []],
    [['gif', 'schedule'], ['gif']],
    [['emoji', 'schedule', 'settings'], ['schedule', 'emoji']],
    [['gif', 'settings', 'forward'], ['settings', 'gif']],
    [['forward', 'bots'], ['forward']],
    [['dm'], []],
    [['gif', 'dm'], ['gif']],
  ] as Array<[Panel[], Panel[]]>)('with %j open, Escape leaves %j', (panels, left) => {
    const f = fixture();
    open(f, panels);
    handleDocumentKey(f.store, press('Escape'));
    expect(stillOpen(f)).toEqual(left);
  });

  test('closing Group Info by Escape drops its open editors too', () => {
    const f = fixture();
    f.store.settingsOpen.value = true;
    f.store.selectedMemberId.value = 'u2';
    handleDocumentKey(f.store, press('Escape'));
    expect(f.store.settingsOpen.value).toBe(false);
    expect(f.store.selectedMemberId.value).toBeNull();
  });

  test.each([
    ['the search dialog', (f: ReturnType<typeof fixture>) => (f.store.searchOpen.value = true)],
    ['the context menu', (f: ReturnType<typeof fixture>) => (f.store.contextMenu.value = { x: 1, y: 2, msg: {} })],
    ['the create-channel dialog', (f: ReturnType<typeof fixture>) => (f.store.createChannelOpen.value = true)],
  ])('an Escape that closes %s leaves the panels below it', (_name, show) => {
    const f = fixture();
    open(f, ['gif', 'settings']);
    show(f);
    handleDocumentKey(f.store, press('Escape'));
    expect(stillOpen(f)).toEqual(['settings', 'gif']);
  });

  test.each([
    // The mention list or a message's edit box took this Escape.
    ['one already used', press('Escape', { defaultPrevented: true })],
    ['one for an input method', press('Escape', { isComposing: true })],
    ['another key', press('Enter')],
  ])('%s closes no panel', (_name, e) => {
    const f = fixture();
    open(f, ['emoji']);
    handleDocumentKey(f.store, e);
    expect(stillOpen(f)).toEqual(['emoji']);
  });
});

describe('document clicks', () => {
  test.each([
    ['outside the menu closes it', 'outside', null],
    ['inside the menu keeps it', 'item', { x: 1, y: 2, msg: {} }],
    ['on text inside the menu keeps it', 'text', { x: 1, y: 2, msg: {} }],
  ])('%s', (_name, where, menu) => {
    const f = fixture();
    document.body.innerHTML = '<div class="context-menu"><button id="item">Copy</button></div><p id="outside">x</p>';
    f.store.contextMenu.value = { x: 1, y: 2, msg: {} };
    const target =
      where === 'text' ? document.getElementById('item')!.firstChild : document.getElementById(where as string);
    handleDocumentClick(f.store, target);
    expect(f.store.contextMenu.value).toEqual(menu);
  });
});
