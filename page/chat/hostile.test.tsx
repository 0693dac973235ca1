// Hostile values from the service, field by field: no handler or view may throw on them, and
// good input afterwards still works.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, test } from 'vitest';
import { ChannelHeader } from './ChannelHeader';
import {
  onChannelInfo,
  onChannelList,
  onConnected,
  onError,
  onMessage,
  onMessageDelete,
  onMessageEdit,
  onMessageReaction,
  onPresence,
  onTyping,
} from './handlers';
import { OnlinePanel } from './OnlinePanel';
import { Sidebar } from './Sidebar';
import { ThreadPanel } from './ThreadPanel';
import { Timeline } from './Timeline';
import { channel, fixture, showChannel, wireMessage, HOSTILE_VALUES, type Fixture } from './test-env';
import { messageFromEvent, type Fields } from './message';
import { deleteForMe } from './actions';
import { toggleMute } from './attention';
import { isMuted, readHidden } from './store';

let host: HTMLElement | null = null;
afterEach(() => {
  if (host) render(null, host);
  host?.remove();
  host = null;
});

function mountAll(f: Fixture): HTMLElement {
  host = document.createElement('div');
  document.body.append(host);
  act(() =>
    render(
      <div>
        <Sidebar store={f.store} onLogout={() => {}} onChosen={() => {}} />
        <ChannelHeader store={f.store} onLogout={() => {}} onSettings={() => {}} />
        <Timeline store={f.store} filesBase="http://svc" />
        <OnlinePanel store={f.store} />
        <ThreadPanel store={f.store} />
      </div>,
      host!,
    ),
  );
  return host;
}

function ready(): Fixture {
  const f = fixture();
  showChannel(f, 'c1', []);
  f.store.channels.value = [
    channel('c1', { members: [{ id: 'u2', name: 'Bo', status: 'online' }] }),
    channel('c2'),
    channel('d1', { type: 'dm', name: 'u1:u2' }),
  ];
  f.store.onlinePanelOpen.value = true;
  f.store.threadOpen.value = true;
  f.store.threadParent.value = { ...wireMessage(1) };
  return f;
}

function label(v: unknown): string {
  try {
    return JSON.stringify(v)?.slice(0, 24) ?? String(v);
  } catch {
    return Object.prototype.toString.call(v);
  }
}

type Feed = (f: Fixture, field: string, value: unknown) => void;

const with_ = (base: Fields, field: string, value: unknown): Fields => ({ ...base, [field]: value });

const FEEDS: Array<[string, string[], Feed]> = [
  [
    'message',
    ['seq', 'Seq', 'channel_id', 'ChannelID', 'sender_id', 'SenderID', 'sender_name', 'SenderName', 'content', 'Content', 'timestamp', 'Timestamp', 'reply_to', 'ReplyTo', 'sender_avatar', 'edited', 'edited_at', 'request_id', 'attachments', 'type', 'file_url', 'url'],
    (f, k, v) => onMessage(f.store, with_(wireMessage(1), k, v)),
  ],
  [
    'message (other channel)',
    ['seq', 'sender_name', 'content', 'sender_id'],
    (f, k, v) => onMessage(f.store, with_(wireMessage(1, { channel_id: 'c2' }), k, v)),
  ],
  ['messageEdit', ['seq', 'channel_id', 'content', 'edited_at'], (f, k, v) => {
    onMessage(f.store, wireMessage(1));
    onMessageEdit(f.store, with_({ channel_id: 'c1', seq: 1, content: 'new', edited_at: 1_700_000_100 }, k, v));
  }],
  ['messageDelete', ['seq', 'channel_id'], (f, k, v) => {
    onMessage(f.store, wireMessage(1));
    onMessageDelete(f.store, with_({ channel_id: 'c1', seq: 1 }, k, v));
  }],
  ['messageReaction', ['seq', 'channel_id', 'reactions', 'reactions.0', 'reactions.0.emoji', 'reactions.0.user_id', 'reactions.0.user_name'], (f, k, v) => {
    onMessage(f.store, wireMessage(1));
    const r: Fields = { emoji: '👍', user_id: 'u2', user_name: 'Bo' };
    const base: Fields = { channel_id: 'c1', seq: 1, reactions: [r] };
    if (k.startsWith('reactions.0.')) r[k.slice(12)] = v;
    else if (k === 'reactions.0') base.reactions = [v];
    else base[k] = v;
    onMessageReaction(f.store, base);
  }],
  ['typing', ['channel_id', 'user_id'], (f, k, v) => onTyping(f.store, with_({ channel_id: 'c1', user_id: 'u2' }, k, v))],
  ['presence', ['user_id', 'status', 'last_seen'], (f, k, v) =>
    onPresence(f.store, with_({ user_id: 'u2', status: 'offline', last_seen: 1_700_000_000 }, k, v))],
  ['channelInfo', ['id', 'name', 'type', 'description', 'member_count', 'members', 'members.0', 'members.0.id', 'members.0.name', 'members.0.status', 'members.0.avatar', 'members.0.role', 'members.0.user_name'], (f, k, v) => {
    const m: Fields = { id: 'u2', name: 'Bo', status: 'online' };
    const base: Fields = { id: 'c1', name: 'general', type: 'public', description: 'd', member_count: 2, members: [m] };
    if (k.startsWith('members.0.')) m[k.slice(10)] = v;
    else if (k === 'members.0') base.members = [v];
    else base[k] = v;
    onChannelInfo(f.store, base);
  }],
  ['channelList', ['id', 'name', 'type', 'description', 'member_count', 'members', 'unread', 'other_user'], (f, k, v) => {
    onChannelList(f.store, [with_({ id: 'c1', name: 'general', type: 'public' }, k, v), { id: 'c2', name: 'b', type: 'dm' }]);
  }],
  ['connected', ['channels', 'last_channel', 'user_id', 'name', 'id'], (f, k, v) => {
    onConnected(f.store, with_({ channels: [{ id: 'c1', name: 'g' }], last_channel: 'c1' }, k, v));
  }],
  ['error', ['op', 'request_id', 'message'], (f, k, v) => onError(f.store, with_({ op: 0x10, request_id: 'web_1', message: 'no' }, k, v))],
];

describe.each(FEEDS)('%s', (_name, fields, feed) => {
  test.each(fields)('field %s', async (field) => {
    const failures: string[] = [];
    for (const value of HOSTILE_VALUES) {
      const f = ready();
      const root = mountAll(f);
      try {
        act(() => feed(f, field, value));
        act(() => onMessage(f.store, wireMessage(50, { content: 'still fine' })));
        await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
        if (!root.textContent?.includes('still fine') && f.store.currentChannel.value?.id === 'c1') {
          failures.push(`${label(value)}: good message not shown`);
        }
      } catch (err) {
        failures.push(`${label(value)}: ${String(err)}`);
      }
      render(null, root);
    }
    expect(failures).toEqual([]);
  });
});

test.each([
  [true, true],
  [false, false],
  [0, false],
  [1, false],
  ['yes', false],
  [null, false],
])('a message whose edited flag is %j shows "(edited)": %s, and nothing else', async (edited, shown) => {
  const f = ready();
  const root = mountAll(f);
  act(() => onMessage(f.store, wireMessage(1, { edited })));
  await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
  const header = root.querySelector('.timeline-row .message-header');
  expect(header?.querySelector('.edited') !== null).toBe(shown);
  const time = header?.querySelector('.time')?.textContent ?? '';
  expect(header?.textContent?.endsWith(time + (shown ? '(edited)' : ''))).toBe(true);
});

test("a service record that claims the page's local-copy marks is an ordinary message", async () => {
  const f = ready();
  const root = mountAll(f);
  const marks = { _optimistic: true, _unsent: true, _sendError: 'x', _requestId: 'web_1' };
  act(() => onMessage(f.store, wireMessage(1, { ...marks, content: 'planted' })));
  act(() => onMessage(f.store, wireMessage(2, { ...marks, channel_id: 'c2' })));
  await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
  const [msg] = f.store.messages.value;
  expect([msg.content, msg._optimistic, msg._unsent, msg._sendError, msg._requestId]).toEqual(['planted', undefined, undefined, undefined, undefined]);
  expect(root.querySelector('.unsent, .pending')).toBeNull();
  expect(root.textContent).not.toContain('Not sent');
  expect(f.store.unreadCounts.value).toEqual({ c2: 1 });
});

test.each(['constructor', 'toString', '__proto__', 'hasOwnProperty'])(
  'a channel or member whose id is %j is counted and shown like any other',
  async (id) => {
    const f = ready();
    f.store.channels.value = [...f.store.channels.value, channel(id, { name: 'odd' })];
    const root = mountAll(f);
    act(() => onMessage(f.store, wireMessage(1, { channel_id: id })));
    act(() => onMessage(f.store, wireMessage(2, { channel_id: id })));
    await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
    expect(f.store.unreadCounts.value[id]).toBe(2);
    expect(f.titles.at(-1)).toBe('(2) tindrel');
    const badges = [...root.querySelectorAll('.unread-badge')].map((b) => b.textContent);
    expect(badges).toEqual(['2']);
    // Not muted by a table that never named it, and a member of that id is listed.
    expect(f.sounds).toBe(2);
    act(() => onChannelInfo(f.store, { id: 'c1', members: [{ id, name: 'Odd', status: 'online' }] }));
    expect(root.querySelector('.online-panel')?.textContent).toContain('Odd');
    // Muting it is kept and stored under its id.
    toggleMute(f.store, id);
    expect([isMuted(f.store, id), Object.keys(JSON.parse(f.stored.td_muted ?? '{}'))]).toEqual([true, [id]]);
    toggleMute(f.store, id);
    expect([isMuted(f.store, id), f.stored.td_muted]).toEqual([false, null]);
  },
);

test('a message hidden by a user whose id is "__proto__" stays hidden after a reload', () => {
  const f = fixture({ userInfo: { id: '__proto__', name: 'Odd' } });
  showChannel(f, 'c1', [messageFromEvent(wireMessage(1))]);
  deleteForMe(f.store, f.store.messages.value[0]);
  expect(readHidden(f.stored.td_hidden ?? null, '__proto__')).toEqual(new Set(['c1-1']));
});
