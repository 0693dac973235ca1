import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fixture, type Fixture } from '../chat/test-env';
import {
  createPushContext,
  decodeBase64Url,
  dismissPushBanner,
  startPush,
  SUBSCRIBE_FAILED_TEXT,
  togglePush,
  UNSUBSCRIBE_FAILED_TEXT,
  type PushContext,
  type PushEnv,
  type PushSubscriptionLike,
} from './push';

const KEY = 'BAEC_-8'; // bytes 04 01 02 ff ef

interface FakePush {
  ctx: PushContext;
  alerts: string[];
  subscribeCalls: Array<{ userVisibleOnly: boolean; applicationServerKey: Uint8Array }>;
  /** The subscription the push manager holds. */
  current: PushSubscriptionLike | null;
  unsubscribed: number;
}

interface PushScript {
  permission?: string;
  /** What the permission prompt turns the permission into. */
  answer?: string;
  registerFails?: boolean;
  /** The worker never becomes ready. */
  neverReady?: boolean;
  subscribeFails?: boolean;
  unsubscribeFails?: boolean;
  subscribed?: boolean;
  noPushManager?: boolean;
}

function fakePush(script: PushScript = {}): FakePush {
  const fake = { alerts: [] as string[], subscribeCalls: [], current: null, unsubscribed: 0 } as unknown as FakePush;
  const subscription = (endpoint: string): PushSubscriptionLike => ({
    endpoint,
    toJSON: () => ({ endpoint, expirationTime: null, keys: { p256dh: 'P', auth: 'A' } }),
    unsubscribe: async () => {
      if (script.unsubscribeFails) throw new Error('refused by the browser');
      fake.unsubscribed += 1;
      fake.current = null;
      return true;
    },
  });
  if (script.subscribed) fake.current = subscription('https://push.test/old');
  const registration = {
    pushManager: {
      getSubscription: async () => fake.current,
      subscribe: async (options: { userVisibleOnly: boolean; applicationServerKey: Uint8Array }) => {
        fake.subscribeCalls.push(options);
        if (script.subscribeFails) throw new Error('push service unavailable');
        fake.current = subscription('https://push.test/new');
        return fake.current;
      },
    },
  };
  let permission = script.permission ?? 'default';
  const env: PushEnv = {
    serviceWorker: {
      register: async () => {
        if (script.registerFails) throw new Error('404');
        return registration;
      },
      ready: script.neverReady ? new Promise(() => undefined) : Promise.resolve(registration),
    },
    hasPushManager: !script.noPushManager,
    notifications: {
      get permission() {
        return permission;
      },
      requestPermission: async () => {
        permission = script.answer ?? permission;
        return permission;
      },
    },
    alert: (t) => fake.alerts.push(t),
  };
  fake.ctx = createPushContext(env);
  return fake;
}

let warnings: string[];
beforeEach(() => {
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => void warnings.push(String(args[0])));
});
afterEach(() => vi.restoreAllMocks());

function withRoutes(f: Fixture, routes: Record<string, { status?: number; body?: unknown; fail?: boolean }>): Fixture {
  for (const [k, v] of Object.entries(routes)) f.routes.set(k, v);
  return f;
}

const VAPID = { 'GET /api/v1/push/vapid-key': { body: { public_key: KEY } } };
const ACCEPTED = { 'POST /api/v1/push/subscribe': { status: 201, body: { ok: true } } };

test.each([
  ['AQID', [1, 2, 3]],
  ['AQ', [1]],
  ['AQ==', [1]],
  ['AQI', [1, 2]],
  ['-_8', [0xfb, 0xff]],
  [KEY, [4, 1, 2, 0xff, 0xef]],
  ['', []],
])('base64url %j decodes to %j', (text, bytes) => {
  expect([...decodeBase64Url(text)]).toEqual(bytes);
});

test('text that is not base64 is refused', () => {
  expect(() => decodeBase64Url('a*b')).toThrow();
});

describe('togglePush, subscribing', () => {
  test('granted: the decoded key goes to the push manager and the subscription to the service', async () => {
    const f = withRoutes(fixture(), { ...VAPID, ...ACCEPTED });
    const p = fakePush({ answer: 'granted' });
    f.store.pushBannerVisible.value = true;
    await togglePush(f.store, p.ctx);
    expect(p.subscribeCalls).toHaveLength(1);
    expect(p.subscribeCalls[0].userVisibleOnly).toBe(true);
    expect([...p.subscribeCalls[0].applicationServerKey]).toEqual([4, 1, 2, 0xff, 0xef]);
    const post = f.requests.find((r) => r.line === 'POST http://svc/api/v1/push/subscribe')!;
    expect(JSON.parse(post.body!)).toEqual({ endpoint: 'https://push.test/new', expirationTime: null, keys: { p256dh: 'P', auth: 'A' } });
    expect(post.headers['X-API-Key']).toBe('k1');
    expect([f.store.pushSubscribed.value, f.store.pushPermission.value, f.store.pushBannerVisible.value]).toEqual([true, 'granted', false]);
    expect([warnings, p.alerts]).toEqual([[], []]);
  });

  test.each`
    case                                  | script                        | routes                                                                          | warning
    ${'the service has no key'}           | ${{}}                         | ${{ 'GET /api/v1/push/vapid-key': { status: 503, body: { error: 'off' } } }}     | ${'[push] No VAPID key'}
    ${'the key request gets no answer'}   | ${{}}                         | ${{ 'GET /api/v1/push/vapid-key': { fail: true } }}                             | ${'[push] No VAPID key'}
    ${'the key is not base64url'}         | ${{}}                         | ${{ 'GET /api/v1/push/vapid-key': { body: { public_key: '***' } }, ...ACCEPTED }} | ${'[push] Subscribe failed:'}
    ${'the worker could not register'}    | ${{ registerFails: true }}    | ${{ ...VAPID, ...ACCEPTED }}                                                    | ${'[push] Subscribe failed:'}
    ${'the push manager refuses'}         | ${{ subscribeFails: true }}   | ${{ ...VAPID, ...ACCEPTED }}                                                    | ${'[push] Subscribe failed:'}
    ${'the subscription gets no answer'}  | ${{}}                         | ${{ ...VAPID, 'POST /api/v1/push/subscribe': { fail: true } }}                  | ${'[push] Subscribe failed:'}
    ${'the service refuses it'}           | ${{}}                         | ${{ ...VAPID, 'POST /api/v1/push/subscribe': { status: 400, body: {} } }}       | ${undefined}
  `('$case: not subscribed, banner gone, and the user is told', async ({ script, routes, warning }) => {
    const f = withRoutes(fixture(), routes);
    const p = fakePush({ answer: 'granted', ...script });
    f.store.pushBannerVisible.value = true;
    if (script.registerFails) {
      // Start-up found the registration failing; the toggle then does not wait for a worker.
      f.store.pushSupported.value = true;
      await startPush(f.store, p.ctx);
    }
    await togglePush(f.store, p.ctx);
    expect([f.store.pushSubscribed.value, f.store.pushBannerVisible.value, p.alerts]).toEqual([false, false, [SUBSCRIBE_FAILED_TEXT]]);
    expect(warnings.filter((w) => w.startsWith('[push]') && !w.includes('registration'))).toEqual(warning ? [warning] : []);
  });

  test.each(['denied', 'default'])('permission %s after the prompt: nothing more happens', async (answer) => {
    const f = withRoutes(fixture(), { ...VAPID, ...ACCEPTED });
    const p = fakePush({ permission: 'denied', answer });
    f.store.pushBannerVisible.value = true;
    await togglePush(f.store, p.ctx);
    expect([f.store.pushPermission.value, f.store.pushSubscribed.value, f.store.pushBannerVisible.value]).toEqual([answer, false, true]);
    expect([f.requests.length, p.subscribeCalls.length, p.alerts]).toEqual([0, 0, []]);
  });
});

test('a permission granted after the chat view has gone subscribes nothing with its session', async () => {
  const f = withRoutes(fixture(), { ...VAPID, ...ACCEPTED });
  const p = fakePush({ answer: 'granted' });
  let answer = () => {};
  const asked = new Promise<void>((done) => (answer = done));
  const ask = p.ctx.env.notifications!.requestPermission;
  p.ctx.env.notifications!.requestPermission = () => asked.then(ask);
  const toggling = togglePush(f.store, p.ctx);
  // Logout while the browser's prompt is open: the view goes, then the user allows.
  f.store.internal.gone = true;
  answer();
  await toggling;
  expect([f.requests.length, p.subscribeCalls.length, f.store.pushSubscribed.value, p.alerts]).toEqual([0, 0, false, []]);
});

describe('togglePush, unsubscribing', () => {
  test('the service forgets the endpoint, then the subscription is cancelled', async () => {
    const f = withRoutes(fixture(), { 'POST /api/v1/push/unsubscribe': { body: { ok: true } } });
    const p = fakePush({ subscribed: true });
    f.store.pushSubscribed.value = true;
    await togglePush(f.store, p.ctx);
    expect(f.requests.map((r) => [r.line, r.body])).toEqual([
      ['POST http://svc/api/v1/push/unsubscribe', JSON.stringify({ endpoint: 'https://push.test/old' })],
    ]);
    expect([p.unsubscribed, f.store.pushSubscribed.value, p.alerts]).toEqual([1, false, []]);
  });

  // The service may refuse an endpoint it does not hold for this user (a subscription left by an
  // earlier session in this browser, or one whose hand-over it refused): the subscription here
  // still goes, or the bell could never be turned off.
  test.each([404, 500])('a refusal (%i) still cancels the subscription here and the bell goes off', async (status) => {
    const f = withRoutes(fixture(), { 'POST /api/v1/push/unsubscribe': { status, body: { error: 'Unknown endpoint' } } });
    const p = fakePush({ subscribed: true });
    f.store.pushSubscribed.value = true;
    await togglePush(f.store, p.ctx);
    expect([p.unsubscribed, p.current, f.store.pushSubscribed.value, p.alerts, warnings]).toEqual([1, null, false, [], []]);
  });

  test.each`
    case                                    | script                         | route
    ${'the service does not answer'}        | ${{}}                          | ${{ fail: true }}
    ${'the environment keeps the subscription'} | ${{ unsubscribeFails: true }} | ${{ body: { ok: true } }}
  `('$case: the bell stays on and the user is told', async ({ script, route }) => {
    const f = withRoutes(fixture(), { 'POST /api/v1/push/unsubscribe': route });
    const p = fakePush({ subscribed: true, ...script });
    f.store.pushSubscribed.value = true;
    await togglePush(f.store, p.ctx);
    expect([f.store.pushSubscribed.value, p.alerts]).toEqual([true, [UNSUBSCRIBE_FAILED_TEXT]]);
    expect(warnings).toEqual(['[push] Unsubscribe failed:']);
    if (!script.unsubscribeFails) expect(p.unsubscribed).toBe(0);
  });
});

describe('start of the chat view', () => {
  test.each`
    case                             | script                                    | stored                         | supported | banner   | subscribed
    ${'fresh'}                       | ${{}}                                     | ${{}}                          | ${true}   | ${true}  | ${false}
    ${'already subscribed'}          | ${{ subscribed: true }}                   | ${{}}                          | ${true}   | ${false} | ${true}
    ${'permission denied'}           | ${{ permission: 'denied' }}               | ${{}}                          | ${true}   | ${false} | ${false}
    ${'banner dismissed before'}     | ${{}}                                     | ${{ td_push_dismissed: 'yes' }} | ${true}   | ${false} | ${false}
    ${'no push manager'}             | ${{ noPushManager: true }}                | ${{}}                          | ${false}  | ${false} | ${false}
    ${'/sw.js missing, never ready'} | ${{ registerFails: true, neverReady: true }} | ${{}}                       | ${true}   | ${true}  | ${false}
  `('$case', async ({ script, stored, supported, banner, subscribed }) => {
    const f = fixture({ stored });
    const p = fakePush(script);
    await startPush(f.store, p.ctx);
    expect([f.store.pushSupported.value, f.store.pushBannerVisible.value, f.store.pushSubscribed.value]).toEqual([
      supported,
      banner,
      subscribed,
    ]);
    if (script.registerFails) expect(warnings).toEqual(['[push] SW registration failed:']);
  });

  test('dismissing the banner stores "1" and keeps it away at the next start', async () => {
    const f = fixture();
    dismissPushBanner(f.store);
    expect([f.store.pushBannerVisible.value, f.stored.td_push_dismissed]).toEqual([false, '1']);
    const next = fixture({ stored: { td_push_dismissed: f.stored.td_push_dismissed! } });
    await startPush(next.store, fakePush().ctx);
    expect(next.store.pushBannerVisible.value).toBe(false);
  });
});
