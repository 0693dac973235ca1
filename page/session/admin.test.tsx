import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { Api, type UserRecord } from '../wire/api';
import { approve, createAdminStore, presenceOf, reject, startAdmin } from './admin';
import { AdminView } from './AdminView';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

type Route = { status?: number; body?: unknown; fail?: boolean };

/** A scripted service: answers by "METHOD path", records every request in order. */
function service(routes: Record<string, Route | Route[]>) {
  const seen: string[] = [];
  const api = new Api({
    serverUrl: 'http://svc',
    apiKey: 'k',
    fetch: (url, init) => {
      const line = `${init?.method ?? 'GET'} ${url.replace('http://svc', '')}`;
      seen.push(init?.body ? `${line} ${String(init.body)}` : line);
      const entry = routes[line];
      const route = Array.isArray(entry) ? (entry.length > 1 ? entry.shift()! : entry[0]) : entry;
      if (!route || route.fail) return Promise.reject(new Error('network down'));
      return Promise.resolve(new Response(JSON.stringify(route.body ?? {}), { status: route.status ?? 200 }));
    },
  });
  return { api, seen };
}

const settle = () => new Promise<void>((r) => setTimeout(r, 0));

function storeFor(routes: Record<string, Route | Route[]>, confirm = true) {
  const svc = service(routes);
  const store = createAdminStore({ api: () => svc.api, confirm: () => confirm, alive: () => true });
  return { store, seen: svc.seen };
}

const dave = { id: 'u_dave', name: 'Dave', created_at: 1_700_000_000 };
const erin = { id: 'u_erin', name: 'erin', telegram_username: 'erin_t', photo_url: 'https://x/e.jpg', created_at: 1 };

describe('approvals', () => {
  test('approving the last one: toast, pending reloaded, then the people', async () => {
    const { store, seen } = storeFor({
      'GET /api/v1/admin/pending': [{ body: { pending: [dave] } }, { body: { pending: [] } }],
      'GET /api/v1/users': [
        { body: { users: [{ name: 'Ann', type: 'human' }] } },
        { body: { users: [{ name: 'Ann', type: 'human' }, { name: 'Dave', type: 'human' }] } },
      ],
      'POST /api/v1/admin/approve': {},
    });
    startAdmin(store);
    await settle();
    expect(store.pendingUsers.value).toEqual([dave]);
    seen.length = 0;
    await approve(store, dave);
    expect(seen).toEqual(['POST /api/v1/admin/approve {"user_id":"u_dave"}', 'GET /api/v1/admin/pending', 'GET /api/v1/users']);
    expect(store.toast.value).toBe('✅ Approved Dave');
    expect(store.pendingUsers.value).toEqual([]);
    expect(store.approvedHumans.value.map((u) => u.name)).toEqual(['Ann', 'Dave']);
  });

  test('a view that goes while an approval reloads asks for nothing more', async () => {
    let alive = true;
    let answerPending = () => {};
    const seen: string[] = [];
    const api = new Api({
      serverUrl: 'http://svc',
      apiKey: 'k',
      fetch: (url, init) => {
        seen.push(`${init?.method ?? 'GET'} ${url.replace('http://svc', '')}`);
        const res = new Response('{}');
        if (!url.endsWith('/pending')) return Promise.resolve(res);
        return new Promise((done) => (answerPending = () => done(res)));
      },
    });
    const store = createAdminStore({ api: () => api, confirm: () => true, alive: () => alive });
    const approving = approve(store, dave);
    await settle();
    alive = false;
    answerPending();
    await approving;
    expect(seen).toEqual(['POST /api/v1/admin/approve', 'GET /api/v1/admin/pending']);
  });

  test('a rejection asks first, then reloads only the pending list', async () => {
    const declined = storeFor({}, false);
    await reject(declined.store, dave);
    expect(declined.seen).toEqual([]);

    const { store, seen } = storeFor({ 'POST /api/v1/admin/reject': {}, 'GET /api/v1/admin/pending': {} });
    store.toast.value = '✅ Approved Erin';
    await reject(store, dave);
    expect(seen).toEqual(['POST /api/v1/admin/reject {"user_id":"u_dave"}', 'GET /api/v1/admin/pending']);
    expect(store.toast.value).toBe('🚫 Rejected Dave');
  });

  test('a second click while the first decision is on its way sends nothing more', async () => {
    const { store, seen } = storeFor({
      'POST /api/v1/admin/approve': [{}, { status: 404, body: { error: 'No such pending registration' } }],
      'GET /api/v1/admin/pending': { body: { pending: [] } },
      'GET /api/v1/users': { body: { users: [] } },
    });
    store.pendingUsers.value = [dave];
    await Promise.all([approve(store, dave), approve(store, dave)]);
    expect(store.toast.value).toBe('✅ Approved Dave');
    expect(seen.filter((line) => line.startsWith('POST'))).toHaveLength(1);
    // Once answered, the same card may be tried again.
    await approve(store, dave);
    expect(store.toast.value).toBe('❌ Error: No such pending registration');
  });

  // A request that gets no answer must say so and leave the card where it was.
  test.each<[string, 'approve' | 'reject', Route, string]>([
    ['an approval without an answer', 'approve', { fail: true }, '❌ Error: the service did not answer'],
    ['a rejection without an answer', 'reject', { fail: true }, '❌ Error: the service did not answer'],
  ])('%s shows an error toast and keeps the card', async (_n, action, route, toast) => {
    const { store, seen } = storeFor({ [`POST /api/v1/admin/${action}`]: route });
    store.pendingUsers.value = [dave];
    await (action === 'approve' ? approve : reject)(store, dave);
    expect(store.toast.value).toBe(toast);
    expect(store.pendingUsers.value).toEqual([dave]);
    expect(seen).toHaveLength(1);
  });

  // Two admins at work: the second one's decision on a registration the first has settled is
  // refused, and that card must leave their list rather than stay for ever.
  const approved = ['GET /api/v1/admin/pending', 'GET /api/v1/users'];
  test.each<[string, 'approve' | 'reject', Route, string, string[]]>([
    ['a refused approval', 'approve', { status: 404, body: { error: 'No such pending registration' } }, '❌ Error: No such pending registration', approved],
    ['a refusal without a text', 'approve', { status: 500, body: {} }, '❌ Error: refused (status 500)', approved],
    ['a refused rejection', 'reject', { status: 404, body: { error: 'No such pending registration' } }, '❌ Error: No such pending registration', ['GET /api/v1/admin/pending']],
  ])('%s shows an error toast and asks for the lists again', async (_n, action, route, toast, reloads) => {
    const { store, seen } = storeFor({
      [`POST /api/v1/admin/${action}`]: route,
      'GET /api/v1/admin/pending': { body: { pending: [erin] } },
      'GET /api/v1/users': { body: { users: [{ name: 'Dave', type: 'human' }] } },
    });
    store.pendingUsers.value = [dave, erin];
    await (action === 'approve' ? approve : reject)(store, dave);
    expect(store.toast.value).toBe(toast);
    expect(store.pendingUsers.value).toEqual([erin]);
    expect(seen.slice(1)).toEqual(reloads);
  });
});

describe('presenceOf', () => {
  test.each<[string, UserRecord, { text: string; online: boolean }]>([
    ['the online flag, over the account state', { status: 'active', online: true }, { text: 'online', online: true }],
    ['the flag off', { status: 'active', online: false }, { text: 'offline', online: false }],
    ['a status of "online" without a flag', { status: 'online' }, { text: 'online', online: true }],
    ['any other status as it comes', { status: 'away' }, { text: 'away', online: false }],
  ])('%s', (_n, user, shown) => {
    expect(presenceOf(user)).toEqual(shown);
  });
});

describe('AdminView', () => {
  let host: HTMLElement;
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  async function mount(routes: Record<string, Route | Route[]>) {
    const { api, seen } = service(routes);
    host = document.createElement('div');
    document.body.append(host);
    act(() => render(<AdminView apiKey="k" serverUrl="http://svc" onBack={() => undefined} api={api} />, host));
    const all = (s: string) => [...host.querySelectorAll<HTMLElement>(s)];
    return { seen, all, q: (s: string) => host.querySelector<HTMLElement>(s) };
  }

  test('before the answers: no pending registrations and "Loading..."', async () => {
    const { all, seen } = await mount({});
    expect(seen).toEqual(['GET /api/v1/admin/pending', 'GET /api/v1/users']);
    expect(all('.empty').map((e) => e.textContent)).toEqual(['No pending registrations', 'Loading...']);
    await act(settle);
    // A load without an answer leaves the list as it was, and ends the wait.
    expect(all('.empty').map((e) => e.textContent)).toEqual(['No pending registrations']);
  });

  test('cards: picture or initial, the @ line only when given; humans only, online marked', async () => {
    const { all, q } = await mount({
      'GET /api/v1/admin/pending': { body: { pending: [dave, erin] } },
      'GET /api/v1/users': {
        body: {
          users: [
            { name: 'Ann', type: 'human', role: 'admin', status: 'active', online: true },
            { name: 'Robo', type: 'bot', role: 'user', status: 'active', online: true },
            { name: 'Bo', type: 'human', status: 'active', online: false },
          ],
        },
      },
    });
    await act(settle);
    expect(q('section h2')!.textContent).toBe('⏳ Pending Approval (2)');
    const cards = all('.user-card:not(.small)');
    expect(cards[0].querySelector('.avatar.placeholder')!.textContent).toBe('D');
    expect(cards[0].querySelector('.username')).toBeNull();
    expect(cards[1].querySelector('img.avatar')!.getAttribute('src')).toBe('https://x/e.jpg');
    expect(cards[1].querySelector('.username')!.textContent).toBe('@erin_t');
    expect(cards[0].querySelector('.meta')!.textContent).toBe(
      `Registered: ${new Date(1_700_000_000_000).toLocaleString()}`,
    );
    expect(all('.user-card.small .info').map((e) => e.textContent)).toEqual(['Ann — admin', 'Bo — ']);
    expect(all('.user-card.small .status').map((e) => `${e.className}:${e.textContent}`)).toEqual([
      'status online:online',
      'status:offline',
    ]);
  });

  test('a registration time no date can hold shows no time; a username that is no text, no @ line', async () => {
    const { q } = await mount({
      'GET /api/v1/admin/pending': { body: { pending: [{ ...dave, created_at: 1e20, telegram_username: 0 }] } },
      'GET /api/v1/users': { body: { users: [] } },
    });
    await act(settle);
    expect(q('.user-card .meta')!.textContent).toBe('Registered: ');
    expect(q('.user-card .name-line')!.textContent).toBe('Dave');
  });

  test('a refused decision is told as an error, an accepted one as a notice', async () => {
    const { q } = await mount({
      'GET /api/v1/admin/pending': { body: { pending: [dave] } },
      'GET /api/v1/users': { body: { users: [] } },
      'POST /api/v1/admin/approve': [{ status: 200 }, { status: 409, body: { error: 'Already decided' } }],
    });
    await act(settle);
    const toast = () => [q('.toast')!.className, q('.toast')!.getAttribute('role'), q('.toast')!.textContent];
    for (const shown of [
      ['toast', 'status', '✅ Approved Dave'],
      ['toast error', 'alert', '❌ Error: Already decided'],
    ]) {
      q('.approve')!.click();
      await act(settle);
      expect(toast()).toEqual(shown);
    }
  });

  test("a user the service refuses sees its reason, not a crash", async () => {
    const { q, all } = await mount({
      'GET /api/v1/admin/pending': { status: 403, body: { error: 'Admins only' } },
      'GET /api/v1/users': { status: 403, body: { error: 'Admins only' } },
    });
    await act(settle);
    expect(q('.refusal')!.textContent).toBe('⛔ Admins only');
    expect(all('.empty').map((e) => e.textContent)).toEqual(['No pending registrations']);
    expect(all('.user-card')).toHaveLength(0);
  });
});
