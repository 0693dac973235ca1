import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, test, vi } from 'vitest';
import { copyUserId } from './channels';
import { Sidebar } from './Sidebar';
import { channel, fixture, HOSTILE_VALUES, type Fixture } from './test-env';

let host: HTMLElement | null = null;
afterEach(() => {
  if (host) render(null, host);
  host?.remove();
  host = null;
});

function mount(f: Fixture): HTMLElement {
  host = document.createElement('div');
  document.body.append(host);
  act(() => render(<Sidebar store={f.store} onLogout={() => {}} onChosen={() => {}} />, host!));
  return host;
}

test.each(['id', 'user_id', 'name', 'user_name', 'avatar'])(
  "the user's card shows, and the id shown is the one copied, whatever the record's %s holds",
  (field) => {
    const failures: string[] = [];
    for (const value of [...HOSTILE_VALUES, 'user_ann']) {
      const f = fixture({ userInfo: { id: 'u1', user_id: 'u1', user_name: 'ann', [field]: value } });
      try {
        const root = mount(f);
        copyUserId(f.store);
        const shown = root.querySelector('.user-id-value')?.textContent;
        if (root.querySelector('.user-info') === null) failures.push(`${typeof value}: no card`);
        if (f.copied[0] !== shown) failures.push(`${typeof value}: shows ${shown}, copies ${f.copied[0]}`);
      } catch (err) {
        failures.push(`${typeof value}: ${String(err)}`);
      }
      if (host) render(null, host);
    }
    expect(failures).toEqual([]);
  },
);

test('a clipboard that refuses the id is no error', async () => {
  const f = fixture({ userInfo: { id: 'u1', user_id: 'u1', user_name: 'ann' } });
  // A plain function: a mock would note how the promise settles, which counts as handling it.
  const asked: string[] = [];
  f.store.env.page.copyText = (text) => {
    asked.push(text);
    return Promise.reject(new Error('clipboard refused'));
  };
  const unhandled = vi.fn();
  process.on('unhandledRejection', unhandled);
  try {
    copyUserId(f.store);
    await new Promise((r) => setTimeout(r, 10));
  } finally {
    process.off('unhandledRejection', unhandled);
  }
  expect(asked).toEqual(['u1']);
  expect(unhandled).not.toHaveBeenCalled();
});

test('a badge shows the unread count in place of the member count, until the channel is opened; a DM shows neither mute nor members', async () => {
  const f = fixture({ stored: { td_muted: '{"g1":true,"d1":true}' } });
  f.routes.set('GET /api/v1/channels/g1/messages', { body: { messages: [] } });
  f.store.channels.value = [
    channel('g1', { name: 'general', member_count: 12 }),
    channel('d1', { name: 'dm_u9', type: 'dm', member_count: 2 }),
  ];
  f.store.unreadCounts.value = { g1: 3, d1: 0 };
  const root = mount(f);
  const entry = (name: string) =>
    [...root.querySelectorAll('.channel-item')].find((e) => e.querySelector('.channel-name')?.textContent === name)!;
  const badges = (e: Element) =>
    [...e.querySelectorAll('.unread-badge, .member-count, .muted-icon')].map((b) => `${b.className} ${b.textContent}`);
  expect(badges(entry('general'))).toEqual(['muted-icon 🔇', 'unread-badge 3']);
  expect(entry('general').querySelector('.channel-unread')).not.toBeNull();
  expect(badges(entry('u9'))).toEqual([]);
  expect(root.querySelector('.no-dms')).toBeNull();

  await act(() => (entry('general') as HTMLElement).click());
  expect(badges(entry('general'))).toEqual(['muted-icon 🔇', 'member-count 12']);
  expect(entry('general').className).toBe('channel-item active');

  act(() => {
    f.store.channels.value = [];
  });
  expect([root.querySelectorAll('.channel-item').length, root.querySelector('.no-dms')?.textContent]).toEqual([0, 'No DMs yet']);
});
