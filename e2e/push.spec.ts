// Push from the page served by the local service: the banner's "Enable" subscribes through the
// push manager (stubbed: a headless browser reaches no push service) and the service stores the
// subscription; the bell turns it off again and the service forgets it.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import type { BrowserContext } from '@playwright/test';
import { account, openAs } from './support/chat';
import { expect, test, type RunningService } from './support/service';

const ENDPOINT = 'https://push.test/subscription/bob-1';

// Everything else is real: the worker script registers from the service, the page asks for
// permission, fetches the key and posts the subscription.
async function stubPushManager(context: BrowserContext): Promise<void> {
  await context.grantPermissions(['notifications']);
  await context.addInitScript((endpoint) => {
    const w = window as unknown as Record<string, unknown>;
    let current: Record<string, unknown> | null = null;
    const keys: number[][] = [];
    w.__pushKeys = keys;
    const make = () => ({
      endpoint,
      toJSON: () => ({ endpoint, expirationTime: null, keys: { p256dh: 'BPk-test-p256dh', auth: 'test-auth' } }),
      unsubscribe: async () => {
        current = null;
        return true;
      },
    });
    PushManager.prototype.getSubscription = async function () {
      return current as unknown as PushSubscription;
    };
    PushManager.prototype.subscribe = async function (options?: PushSubscriptionOptionsInit) {
      keys.push([...new Uint8Array(options?.applicationServerKey as ArrayBuffer)]);
      current = make();
      return current as unknown as PushSubscription;
    };
  }, ENDPOINT);
}

/** The endpoints the service has stored; it holds its database alone, so it stops meanwhile. */
async function storedSubscriptions(service: RunningService): Promise<string[]> {
  await service.stop();
  const db = path.join(service.dataDir, 'tindrel.db');
  const out = execFileSync('sqlite3', [db, 'SELECT endpoint FROM push_subscriptions;'], { encoding: 'utf8' });
  await service.restart();
  return out.split('\n').filter(Boolean);
}

test('push: the banner subscribes, the service keeps the subscription, the bell withdraws it', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Bob'), stubPushManager);
  const banner = page.locator('.chat-body > .push-banner');
  const bell = page.locator('.user-actions').getByRole('button', { name: /push notifications/ });

  await test.step('a fresh start offers the banner and the bell', async () => {
    await expect(banner.locator('.push-banner-text')).toHaveText("Enable push notifications to stay updated when you're away");
    await expect(bell).toHaveAttribute('title', 'Enable push notifications');
    await expect(bell).toHaveText('🔕');
    expect(await storedSubscriptions(service)).toEqual([]);
  });

  await test.step('"Enable" subscribes with the service\'s key and the service stores the subscription', async () => {
    const vapid = (await (await page.request.get(service.url + '/api/v1/push/vapid-key', { headers: { 'X-API-Key': account(service, 'Bob').key } })).json()) as { public_key: string };
    await banner.locator('.push-banner-enable').click();
    await expect(banner).toHaveCount(0);
    await expect(bell).toHaveAttribute('title', 'Disable push notifications');
    await expect(bell).toHaveClass(/active-toggle/);
    await expect(bell).toHaveText('🔔');
    expect(await storedSubscriptions(service)).toEqual([ENDPOINT]);
    const [key] = await page.evaluate(() => (window as unknown as { __pushKeys: number[][] }).__pushKeys);
    expect(Buffer.from(key).toString('base64url')).toBe(vapid.public_key.replace(/=+$/, ''));
  });

  await test.step('the bell turns push off and the service forgets the subscription', async () => {
    await bell.click();
    await expect(bell).toHaveAttribute('title', 'Enable push notifications');
    expect(await storedSubscriptions(service)).toEqual([]);
  });

  await test.step('after a dismissal the banner never returns', async () => {
    await page.reload();
    await expect(banner).toBeVisible();
    await banner.locator('.push-banner-dismiss').click();
    await expect(banner).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem('td_push_dismissed'))).toBe('1');
    await page.reload();
    await expect(bell).toBeVisible();
    await expect(banner).toHaveCount(0);
  });
});

test('a browser that cannot subscribe says so when "Enable" is pressed', async ({ browser, service }) => {
  // Nothing stubbed: this headless browser reaches no push service and refuses the subscription.
  const page = await openAs(browser, service, account(service, 'Bob'), (context) => context.grantPermissions(['notifications']));
  const alerts: string[] = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  await page.locator('.push-banner-enable').click();
  await expect(page.locator('.push-banner')).toHaveCount(0);
  await expect.poll(() => alerts).toEqual(['Push notifications could not be turned on. Please try again.']);
  await expect(page.locator('.user-actions').getByRole('button', { name: /push notifications/ })).toHaveAttribute(
    'title',
    'Enable push notifications',
  );
});
