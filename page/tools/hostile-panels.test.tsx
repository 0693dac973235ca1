// Answers of the service with hostile fields, field by field, through the operations that read
// them and the panels that show them: nothing throws, and a good answer afterwards still shows.
import { render, type VNode } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { channel, fixture, historyRecord, settle, showChannel, HOSTILE_VALUES, type Fixture } from '../chat/test-env';
import type { Fields } from '../chat/message';
import { createChannelFromForm, createDirectMessage, suggestDmUsers } from '../chat/channels';
import { CreateChannelDialog, NewDmDialog } from '../chat/dialogs';
import { onChannelList } from '../chat/handlers';
import { Sidebar } from '../chat/Sidebar';
import { ThreadPanel } from '../chat/ThreadPanel';
import { openThread } from '../chat/thread';
import { AdminView } from '../session/AdminView';
import { approve, createAdminStore, reject, startAdmin } from '../session/admin';
import { startUpload, type UploadXhr } from './attachments/upload-request';
import { uploadFiles } from './attachments/attachments';
import { UploadIndicator } from './attachments/UploadIndicator';
import { isBlocked, loadBlockedUsers, toggleBlock } from './block/blocking';
import { BotPanel } from './bots/BotPanel';
import { copyBotKey, createBot, deleteBot, loadBots } from './bots/bots';
import { ForwardPanel } from './forward/ForwardPanel';
import { forwardTo } from './forward/forward';
import { GifPicker } from './gifs/GifPicker';
import { chooseGif, loadGifs } from './gifs/gifs';
import { PinBanner } from './pins/PinBanner';
import { loadPins, togglePin } from './pins/pins';
import { SchedulePicker } from './schedule/SchedulePicker';
import { scheduleComposer } from './schedule/schedule';
import { SearchDialog } from './search/SearchDialog';
import { chooseResult, runSearch } from './search/search';
import { GroupInfo } from './settings/GroupInfo';
import { loadMembers, openSettings } from './settings/members';
import { Composer } from './composer/Composer';
import { addMember, removeMember, searchAddMember, startDescription, startRename, toggleMember } from './settings/settings';

let host: HTMLElement | null = null;
let thrown: string[] = [];
const onError = (e: ErrorEvent) => {
  thrown.push(String(e.error));
  e.preventDefault();
};
beforeEach(() => {
  // Operations log what they catch: a network failure is expected, a type error is a fault.
  const faults = (...args: unknown[]) => {
    for (const a of args) if (a instanceof TypeError) thrown.push(`logged ${String(a)}`);
  };
  vi.spyOn(console, 'log').mockImplementation(faults);
  vi.spyOn(console, 'error').mockImplementation(faults);
  window.addEventListener('error', onError);
});
afterEach(() => {
  window.removeEventListener('error', onError);
  if (host) render(null, host);
  host?.remove();
  host = null;
  vi.restoreAllMocks();
});

function mount(view: VNode): HTMLElement {
  if (!host) {
    host = document.createElement('div');
    document.body.append(host);
  }
  act(() => render(view, host!));
  return host;
}

/** Clicks every element matching `selector` (a handler's throw is caught by the error listener). */
function clickAll(root: HTMLElement, selector: string): void {
  for (const el of root.querySelectorAll<HTMLElement>(selector)) act(() => el.click());
}

async function flush(): Promise<void> {
  await act(async () => {
    await settle();
    await settle();
  });
}

const LIST = Symbol('the list itself');

/** Sets a field of a record, the record itself ("."), or the whole list the record comes in ("[]"). */
function put(base: Fields, field: string, value: unknown): unknown {
  if (field === '.') return value;
  if (field === '[]') return { [LIST]: value };
  return { ...base, [field]: value };
}

/** The list an answer carries the record in. */
function inList(r: unknown): unknown {
  return typeof r === 'object' && r !== null && LIST in r ? r[LIST] : [r];
}

interface Case {
  name: string;
  base: Fields;
  fields: string[];
  /** Answers with `record` (or shows it), runs the operations that read it and renders the panel. */
  run: (f: Fixture, record: unknown) => Promise<HTMLElement>;
  /** What the good record shows. */
  shows: (root: HTMLElement, f: Fixture) => boolean;
}

const MESSAGE_FIELDS = ['[]', '.', 'seq', 'channel_id', 'sender_id', 'sender_name', 'content', 'timestamp', 'reply_to', 'sender_avatar'];
const MEMBER = { id: 'u2', name: 'Bo', user_name: 'bo', role: 'member', status: 'online', avatar: '', user_type: 'human' };
const USER = { id: 'u3', name: 'Cy', user_name: 'cy', type: 'human', role: 'user', status: 'online' };
const text = (root: HTMLElement, sel: string) => [...root.querySelectorAll(sel)].map((e) => e.textContent).join('|');

const CASES: Case[] = [
  {
    name: 'direct-message suggestions',
    base: USER,
    fields: ['[]', '.', 'id', 'name', 'user_name'],
    run: async (f, r) => {
      f.routes.set('GET /api/v1/users', { body: { users: inList(r) } });
      await suggestDmUsers(f.store, 'c');
      const root = mount(<NewDmDialog store={f.store} />);
      clickAll(root, '.dm-suggestion');
      return mount(<NewDmDialog store={f.store} />);
    },
    shows: (root) => root.querySelector('input')?.value === 'u3',
  },
  {
    name: 'direct message started',
    base: { id: 'd9', other_user: 'Cy' },
    fields: ['.', 'id', 'other_user'],
    run: async (f, r) => {
      f.routes.set('POST /api/v1/dm', { body: r });
      f.store.dmDialogOpen.value = true;
      f.store.dmUserId.value = 'u3';
      mount(<NewDmDialog store={f.store} />);
      await act(() => createDirectMessage(f.store));
      act(() => onChannelList(f.store, [{ id: 'c1', name: 'c1', type: 'public' }, { id: 'd9', type: 'dm', name: 'u1:u3' }]));
      return mount(<Sidebar store={f.store} onLogout={() => {}} onChosen={() => {}} />);
    },
    shows: (root) => root.textContent?.includes('Cy') === true,
  },
  {
    name: 'channel created',
    base: { id: 'c7', name: 'design', type: 'public', description: 'd', member_count: 1 },
    fields: ['.', 'id', 'name', 'type', 'description', 'member_count', 'members'],
    run: async (f, r) => {
      f.routes.set('POST /api/v1/channels', { body: { channel: r } });
      f.store.createChannelOpen.value = true;
      f.store.newChannelName.value = 'design';
      mount(<CreateChannelDialog store={f.store} />);
      await act(() => createChannelFromForm(f.store));
      await flush();
      return mount(<Sidebar store={f.store} onLogout={() => {}} onChosen={() => {}} />);
    },
    // A record under an id already listed is not added twice: the good one is seen by its selection.
    shows: (root, f) => f.store.currentChannel.value?.id === 'c7' && root.textContent?.includes('#') === true,
  },
  {
    name: 'members in group info',
    base: MEMBER,
    fields: ['[]', '.', ...Object.keys(MEMBER)],
    run: async (f, r) => {
      f.routes.set('GET /api/v1/members/c1', { body: { members: inList(r) } });
      act(() => openSettings(f.store));
      await flush();
      const [m] = f.store.memberList.value;
      if (m) {
        act(() => toggleMember(f.store, m.id));
        mount(<GroupInfo store={f.store} />);
        await act(() => removeMember(f.store, m));
        await flush();
      }
      const root = mount(<GroupInfo store={f.store} />);
      clickAll(root, '.settings-member');
      return mount(<GroupInfo store={f.store} />);
    },
    shows: (root) => text(root, '.settings-member-name') === 'Bo',
  },
  {
    name: 'members as mention candidates',
    base: MEMBER,
    fields: ['[]', '.', ...Object.keys(MEMBER)],
    run: async (f, r) => {
      f.routes.set('GET /api/v1/members/c1', { body: { members: inList(r) } });
      await act(() => loadMembers(f.store));
      f.store.composerText.value = '@';
      f.store.mentionOpen.value = true;
      f.store.mentionQuery.value = '';
      f.store.mentionStart.value = 0;
      const root = mount(<Composer store={f.store} />);
      for (const el of root.querySelectorAll('.mention-item')) {
        act(() => void el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
      }
      return root;
    },
    shows: (_root, f) => f.store.composerText.value === '@Bo ',
  },
  {
    name: 'people found to add',
    base: USER,
    fields: ['[]', '.', 'id', 'name', 'user_name'],
    run: async (f, r) => {
      f.routes.set('GET /api/v1/users', { body: { users: inList(r) } });
      f.store.settingsOpen.value = true;
      await act(() => searchAddMember(f.store, 'c'));
      const root = mount(<GroupInfo store={f.store} />);
      const [u] = f.store.addMemberResults.value;
      if (u) await act(() => addMember(f.store, u));
      return root;
    },
    shows: (root) => root.textContent?.includes('Cy') === true,
  },
  {
    name: 'the channel in group info',
    base: { id: 'c1', name: 'general', type: 'private', description: 'about' },
    fields: ['name', 'type', 'description', 'member_count', 'members'],
    run: async (f, r) => {
      act(() => onChannelList(f.store, [r]));
      f.store.currentChannel.value = f.store.channels.value[0] ?? channel('c1');
      f.store.settingsOpen.value = true;
      mount(<GroupInfo store={f.store} />);
      act(() => startRename(f.store));
      mount(<GroupInfo store={f.store} />);
      act(() => {
        f.store.editingName.value = false;
        startDescription(f.store);
      });
      mount(<GroupInfo store={f.store} />);
      act(() => {
        f.store.editingDescription.value = false;
      });
      return mount(<GroupInfo store={f.store} />);
    },
    shows: (root) => text(root, '.settings-name') === 'general✏️',
  },
  {
    name: 'search hits',
    base: historyRecord(1, { content: 'match me' }),
    fields: MESSAGE_FIELDS,
    run: async (f, r) => {
      f.routes.set('GET /api/v1/search', { body: { messages: inList(r) } });
      f.store.searchOpen.value = true;
      f.store.searchQuery.value = 'match';
      await act(() => runSearch(f.store));
      mount(<SearchDialog store={f.store} />);
      const [hit] = f.store.searchResults.value;
      if (hit) {
        await act(() => chooseResult(f.store, hit));
        f.store.searchOpen.value = true;
      }
      await flush();
      return mount(<SearchDialog store={f.store} />);
    },
    shows: (root) => text(root, '.search-match') === 'match',
  },
  {
    name: 'thread answer',
    base: historyRecord(2, { reply_to: 1, content: 'the reply' }),
    fields: MESSAGE_FIELDS,
    run: async (f, r) => {
      f.routes.set('GET /api/v1/threads/c1/1', { body: { parent: historyRecord(1), replies: inList(r) } });
      await act(() => openThread(f.store, historyRecord(1)));
      return mount(<ThreadPanel store={f.store} />);
    },
    shows: (root) => root.querySelector('.thread-replies')?.textContent?.includes('the reply') === true,
  },
  {
    name: 'pins',
    base: historyRecord(1),
    fields: MESSAGE_FIELDS,
    run: async (f, r) => {
      f.routes.set('GET /api/v1/pins/c1', { body: { pins: inList(r) } });
      await act(() => loadPins(f.store));
      mount(<PinBanner store={f.store} />);
      f.store.pinsExpanded.value = true;
      const root = mount(<PinBanner store={f.store} />);
      const [pin] = f.store.pinnedMessages.value;
      if (pin) await act(() => togglePin(f.store, pin));
      clickAll(root, '.pin-jump');
      await flush();
      f.store.pinsExpanded.value = true;
      return mount(<PinBanner store={f.store} />);
    },
    shows: (root) => text(root, '.pin-author') === 'Bo',
  },
  {
    name: 'GIFs',
    base: { id: 'g1', url: 'http://g/1.gif', preview: 'http://g/1p.gif', title: 'cat', width: 10, height: 10 },
    fields: ['[]', '.', 'id', 'url', 'preview', 'title', 'width', 'height'],
    run: async (f, r) => {
      f.routes.set('GET /api/v1/gifs/trending', { body: { results: inList(r) } });
      f.store.gifPickerOpen.value = true;
      await act(() => loadGifs(f.store, ''));
      const root = mount(<GifPicker store={f.store} />);
      const [gif] = f.store.gifResults.value;
      if (gif) act(() => chooseGif(f.store, gif));
      return root;
    },
    shows: (root) => root.querySelector('img')?.alt === 'cat',
  },
  {
    name: 'bots',
    base: { id: 'b1', name: 'helper', api_key: 'k', created_at: 1_700_000_000 },
    fields: ['[]', '.', 'id', 'name', 'api_key', 'created_at'],
    run: async (f, r) => {
      f.routes.set('GET /api/v1/bots', { body: { bots: inList(r), count: 1 } });
      f.routes.set('DELETE /api/v1/bots/b1', {});
      f.store.botsOpen.value = true;
      mount(<BotPanel store={f.store} />);
      await flush();
      const [bot] = f.store.botList.value;
      if (bot) {
        act(() => copyBotKey(f.store, bot));
        await act(() => deleteBot(f.store, bot));
      }
      await act(() => loadBots(f.store));
      return mount(<BotPanel store={f.store} />);
    },
    shows: (root) => text(root, '.bot-name') === 'helper',
  },
  {
    name: 'forward targets',
    base: { id: 'c2', name: 'other', type: 'public' },
    fields: ['id', 'name', 'type', 'description', 'member_count', 'members'],
    run: async (f, r) => {
      act(() => onChannelList(f.store, [{ id: 'c1', name: 'c1', type: 'public' }, r]));
      f.store.forwardMessages.value = [historyRecord(1)];
      mount(<ForwardPanel store={f.store} />);
      const target = f.store.channels.value.find((c) => c.id !== 'c1');
      if (target) act(() => forwardTo(f.store, target.id));
      f.store.forwardMessages.value = [historyRecord(1)];
      return mount(<ForwardPanel store={f.store} />);
    },
    shows: (root) => text(root, '.forward-item') === '# other',
  },
  {
    name: 'blocked list',
    base: { blocked: ['u2'] },
    fields: ['blocked', 'blocked.0'],
    run: async (f, r) => {
      const body = isRecordWith(r, 'blocked.0') ? { blocked: [r['blocked.0']] } : r;
      f.routes.set('GET /api/v1/blocked', { body });
      f.routes.set('POST /api/v1/block', {});
      await loadBlockedUsers(f.store);
      await toggleBlock(f.store, 'u3');
      return mount(<span>{[...f.store.blockedUsers.value].join(',')}</span>);
    },
    shows: (root) => root.textContent === 'u2,u3',
  },
  {
    name: 'scheduling',
    base: { ok: true },
    fields: ['.', 'ok', 'error'],
    run: async (f, r) => {
      f.routes.set('POST /api/v1/scheduled', { body: r });
      f.store.scheduleOpen.value = true;
      f.store.composerText.value = 'later';
      f.store.scheduleTime.value = '2999-01-01T10:00';
      const root = mount(<SchedulePicker store={f.store} />);
      await act(() => scheduleComposer(f.store));
      return root;
    },
    shows: (_root, f) => f.store.composerText.value === '' && !f.store.scheduleOpen.value,
  },
];

function isRecordWith(v: unknown, key: string): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && key in v;
}

function label(v: unknown): string {
  try {
    return JSON.stringify(v)?.slice(0, 24) ?? String(v);
  } catch {
    return Object.prototype.toString.call(v);
  }
}

describe.each(CASES)('$name', ({ base, fields, run, shows }) => {
  test.each(fields)('field %s', async (field) => {
    const failures: string[] = [];
    for (const value of HOSTILE_VALUES) {
      const f = fixture();
      f.page.confirm = true;
      showChannel(f, 'c1');
      thrown = [];
      try {
        await run(f, put(base, field, value));
        if (host) render(null, host);
        // The same store with a good answer afterwards.
        const root = await run(f, base);
        if (!shows(root, f)) failures.push(`${label(value)}: good answer not shown: ${root.textContent?.slice(0, 80)}`);
      } catch (err) {
        failures.push(`${label(value)}: ${String(err)}`);
      }
      failures.push(...thrown.map((t) => `${label(value)}: handler threw ${t}`));
      if (host) render(null, host);
    }
    expect(failures).toEqual([]);
  });
});

// ---- the admin view: pending registrations and the people list ----

const PENDING = { id: 'r1', name: 'Dave', photo_url: '', telegram_username: 'dave_t', created_at: 1_700_000_000 };
const PERSON = { id: 'u5', name: 'Erin', role: 'user', status: 'active', online: true, type: 'human' };

describe.each([
  ['pending registration', PENDING, 'pending', 'Dave', 'Erin'],
  ['person with access', PERSON, 'users', 'Erin', 'Dave'],
  ['person without an online flag', { ...PERSON, online: undefined }, 'users', 'Erin', 'Dave'],
] as const)('admin: %s', (_name, base, list, good, other) => {
  test.each(['[]', '.', ...Object.keys(base)])('field %s', async (field) => {
    const failures: string[] = [];
    for (const value of HOSTILE_VALUES) {
      for (const record of [put(base, field, value), base]) {
        const f = fixture();
        const answers = { pending: [PENDING], users: [PERSON], [list]: inList(record) };
        f.routes.set('GET /api/v1/admin/pending', { body: { pending: answers.pending } });
        f.routes.set('GET /api/v1/users', { body: { users: answers.users } });
        f.routes.set('POST /api/v1/admin/approve', {});
        f.routes.set('POST /api/v1/admin/reject', {});
        thrown = [];
        try {
          const store = createAdminStore({ api: () => f.store.env.api(), confirm: () => true, alive: () => true });
          startAdmin(store);
          await settle();
          for (const reg of store.pendingUsers.value) {
            await approve(store, reg);
            await reject(store, reg);
          }
          const root = mount(<AdminView apiKey="k" serverUrl="http://svc" onBack={() => {}} api={f.store.env.api()} />);
          await flush();
          if (record === base && !root.textContent?.includes(good)) failures.push(`good record not shown`);
          if (!root.textContent?.includes(other)) failures.push(`${label(value)}: the other list is not shown`);
          // Each listed entry has its card, so a card that failed to render is seen.
          const listed = [...root.querySelectorAll('h2')].reduce((n, h) => n + Number(/\((\d+)\)/.exec(h.textContent ?? '')?.[1]), 0);
          const cards = root.querySelectorAll('.user-card').length;
          if (cards !== listed) failures.push(`${label(value)}: ${cards} cards for ${listed} entries`);
        } catch (err) {
          failures.push(`${label(value)}: ${String(err)}`);
        }
        failures.push(...thrown.map((t) => `${label(value)}: view threw ${t}`));
        if (host) render(null, host);
      }
    }
    expect(failures).toEqual([]);
  });
});

// ---- upload answers ----

function answeringXhr(status: number, responseText: string, progress: { loaded: number; total: number }): UploadXhr {
  const xhr = {
    status,
    responseText,
    upload: { onprogress: null },
    onload: null,
    onerror: null,
    onabort: null,
    open: () => {},
    setRequestHeader: () => {},
    abort: () => {},
    send: () => {
      xhr.upload.onprogress?.({ ...progress, lengthComputable: true });
      queueMicrotask(() => xhr.onload?.());
    },
  } as UploadXhr & { upload: { onprogress: UploadXhr['upload']['onprogress'] } };
  return xhr;
}

describe.each([
  ['stored', 200, { url: 'http://svc/files/a.png', path: '/files/a.png' }, ['url', 'path']],
  ['refused', 413, { error: 'File too large', message: 'File too large' }, ['error', 'message']],
] as const)('upload answer %s', (_name, status, base, fields) => {
  test.each(['.', ...fields])('field %s', async (field) => {
    const failures: string[] = [];
    for (const value of HOSTILE_VALUES) {
      const f = fixture();
      showChannel(f, 'c1');
      thrown = [];
      const progress = { loaded: asLoaded(value), total: 100 };
      const shown: string[] = [];
      try {
        const deps = {
          start: (file: Blob, onProgress: (p: { loaded: number; total: number }) => void) =>
            startUpload({ serverUrl: 'http://svc', apiKey: 'k' }, file, (p) => {
              onProgress(p);
              shown.push(mount(<UploadIndicator store={f.store} />).querySelector('.upload-percent')?.textContent ?? '');
            }, () => answeringXhr(status, JSON.stringify(put(base, field, value)), progress)),
        };
        await act(() => uploadFiles(f.store, [new Blob(['x'])], deps));
        if (f.alerts.some((a) => a.includes('[object'))) failures.push(`${label(value)}: alert ${f.alerts.join()}`);
        if (!shown.every((t) => /^\d+%$/.test(t)) || shown.length !== 1) failures.push(`${label(value)}: progress reads ${shown.join()}`);
      } catch (err) {
        failures.push(`${label(value)}: ${String(err)}`);
      }
      failures.push(...thrown.map((t) => `${label(value)}: view threw ${t}`));
      if (host) render(null, host);
    }
    expect(failures).toEqual([]);
  });
});

/** A progress report's `loaded` as the hostile value, when it is a number at all. */
function asLoaded(v: unknown): number {
  return typeof v === 'number' ? v : 50;
}

test('a blocked list from the service keeps only the ids, as text', async () => {
  const f = fixture();
  f.routes.set('GET /api/v1/blocked', { body: { blocked: ['u2', 7, { toString: 5 }, null, ['u9'], 'u4'] } });
  await loadBlockedUsers(f.store);
  expect([...f.store.blockedUsers.value]).toEqual(['u2', '7', 'u4']);
  expect([isBlocked(f.store, 'u2'), isBlocked(f.store, 7), isBlocked(f.store, 'u9')]).toEqual([true, true, false]);
});

// ---- what the user types into the panels' fields ----

const TYPED = ['', '   ', '\ud800', 'x'.repeat(5000), '%', '?#&=', '\\', '(', '[*', '\u202e\u200b', '<b>', '__proto__', 'Ab Ab'];

/** Whether a text can go into an address at all (a lone surrogate cannot). */
function encodable(t: string): boolean {
  try {
    encodeURIComponent(t);
    return true;
  } catch {
    return false;
  }
}

function type(root: HTMLElement, selector: string, value: string): void {
  const el = root.querySelector<HTMLInputElement | HTMLTextAreaElement>(selector);
  if (!el) throw new Error(`no ${selector}`);
  el.value = value;
  act(() => void el.dispatchEvent(new Event('input', { bubbles: true })));
}

const sentBody = (f: Fixture, line: string): unknown => {
  const r = f.requests.find((q) => q.line === line);
  return r?.body === undefined ? undefined : (JSON.parse(r.body) as unknown);
};

interface TypedCase {
  name: string;
  /** Types `t` and runs what the field starts; returns a fault, or null. */
  run: (f: Fixture, t: string) => Promise<string | null>;
}

const TYPED_CASES: TypedCase[] = [
  {
    name: 'search query',
    run: async (f, t) => {
      f.routes.set('GET /api/v1/search', { reply: (u) => ({ messages: [historyRecord(1, { content: `a ${u.searchParams.get('q')} b` })] }) });
      f.store.searchOpen.value = true;
      type(mount(<SearchDialog store={f.store} />), '.search-input', t);
      await act(() => runSearch(f.store));
      const root = mount(<SearchDialog store={f.store} />);
      const marks = text(root, '.search-match');
      if (t.trim() === '' || !encodable(t)) return null;
      // A hit's text is cut short in the list, so a long query is found but not marked.
      if (root.querySelectorAll('.search-result').length !== 1) return 'the hit is not listed';
      return t.length < 40 && marks.toLowerCase() !== t.trim().toLowerCase() ? `marks ${marks.slice(0, 40)}` : null;
    },
  },
  {
    name: 'GIF query',
    run: async (f, t) => {
      f.routes.set('GET /api/v1/gifs/search', { reply: (u) => ({ results: [{ url: 'http://g/1', title: u.searchParams.get('q') }] }) });
      f.store.gifPickerOpen.value = true;
      type(mount(<GifPicker store={f.store} />), '.gif-search', t);
      await act(() => loadGifs(f.store, f.store.gifQuery.value));
      const alt = mount(<GifPicker store={f.store} />).querySelector('img')?.alt;
      return t !== '' && encodable(t) && alt !== t ? `shows ${alt?.slice(0, 40)}` : null;
    },
  },
  {
    name: 'direct-message user id',
    run: async (f, t) => {
      f.routes.set('GET /api/v1/users', { body: { users: [] } });
      f.routes.set('POST /api/v1/dm', { body: { id: 'd9' } });
      f.store.dmDialogOpen.value = true;
      const root = mount(<NewDmDialog store={f.store} />);
      type(root, '.modal-input', t);
      await flush();
      await act(() => createDirectMessage(f.store));
      const body = sentBody(f, 'POST http://svc/api/v1/dm');
      const want = t.trim() === '' ? undefined : { user_id: t.trim() };
      return JSON.stringify(body) !== JSON.stringify(want) ? `sent ${JSON.stringify(body)?.slice(0, 40)}` : null;
    },
  },
  {
    name: 'member to add',
    run: async (f, t) => {
      f.routes.set('GET /api/v1/users', { body: { users: [USER] } });
      f.store.settingsOpen.value = true;
      type(mount(<GroupInfo store={f.store} />), '.settings-add-input', t);
      await flush();
      const names = text(mount(<GroupInfo store={f.store} />), '.settings-add-result .settings-member-name');
      return t !== '' && encodable(t) && names !== 'Cy' ? `offers ${names}` : null;
    },
  },
  {
    name: 'bot name',
    run: async (f, t) => {
      f.routes.set('GET /api/v1/bots', { body: { bots: [], count: 0 } });
      f.routes.set('POST /api/v1/bots', {});
      const root = mount(<BotPanel store={f.store} />);
      // The form shows once the service has said how many bots there are.
      await flush();
      type(root, 'input[aria-label="Bot name"]', t);
      await act(() => createBot(f.store));
      const body = sentBody(f, 'POST http://svc/api/v1/bots');
      const want = t.trim() === '' ? undefined : { name: t.trim() };
      return JSON.stringify(body) !== JSON.stringify(want) ? `sent ${JSON.stringify(body)?.slice(0, 40)}` : null;
    },
  },
  {
    name: 'channel name and description',
    run: async (f, t) => {
      f.routes.set('POST /api/v1/channels', { body: { id: 'c7', name: t.trim() || 'x', type: 'public' } });
      f.store.createChannelOpen.value = true;
      const root = mount(<CreateChannelDialog store={f.store} />);
      type(root, '#cc-name', t);
      type(root, '#cc-desc', t);
      await act(() => createChannelFromForm(f.store));
      await flush();
      const body = sentBody(f, 'POST http://svc/api/v1/channels');
      const want = t.trim() === '' ? undefined : { name: t.trim(), type: 'public', description: t.trim() };
      return JSON.stringify(body) !== JSON.stringify(want) ? `sent ${JSON.stringify(body)?.slice(0, 40)}` : null;
    },
  },
  {
    name: 'schedule time',
    run: async (f, t) => {
      f.routes.set('POST /api/v1/scheduled', {});
      f.store.composerText.value = 'later';
      f.store.scheduleOpen.value = true;
      f.store.scheduleTime.value = t;
      mount(<SchedulePicker store={f.store} />);
      await act(() => scheduleComposer(f.store));
      // None of these texts is a time: nothing goes out, and a chosen text is told it is not.
      const sent = f.requests.some((q) => q.line.startsWith('POST'));
      return sent || (t !== '' && f.alerts.length !== 1) ? `sent ${sent}, alerts ${f.alerts.join()}` : null;
    },
  },
];

describe.each(TYPED_CASES)('typed into $name', ({ run }) => {
  test('every text is sent as typed (trimmed where it is trimmed) or ignored, and nothing throws', async () => {
    const failures: string[] = [];
    for (const t of TYPED) {
      const f = fixture();
      showChannel(f, 'c1');
      thrown = [];
      try {
        const fault = await run(f, t);
        if (fault) failures.push(`${label(t)}: ${fault}`);
      } catch (err) {
        failures.push(`${label(t)}: ${String(err)}`);
      }
      failures.push(...thrown.map((e) => `${label(t)}: threw ${e}`));
      if (host) render(null, host);
    }
    expect(failures).toEqual([]);
  });
});
