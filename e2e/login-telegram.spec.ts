import { test as base, expect, startService, type RunningService } from './support/service';
import {
  fakeWidgetScript,
  keepToService,
  recordStorageAtConnect,
  signedTelegramUser,
  storageAtConnect,
  storedKeys,
} from './support/login';

const BOT_TOKEN = '424242:journey-token';

const test = base.extend<{ service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService({ args: ['--telegram-bot-token', BOT_TOKEN] });
    await use(service);
    await service.dispose();
  },
});

test('a Telegram login stores the server, key and user before connecting', async ({ page, service }) => {
  const user = signedTelegramUser(BOT_TOKEN, { id: 777001, first_name: 'Tess', username: 'tess_tg' });
  await keepToService(page, service.url, fakeWidgetScript(user));
  await recordStorageAtConnect(page);

  await test.step('the Telegram tab loads the widget with its settings', async () => {
    await page.goto(service.url + '/');
    const script = page.locator('.telegram-widget script');
    await expect(script).toHaveAttribute('src', /^https:\/\/[^/]+\/js\/telegram-widget\.js\?22$/);
    await expect(script).toHaveAttribute('data-telegram-login', 'reg_tindrel');
    await expect(script).toHaveAttribute('data-size', 'large');
    await expect(script).toHaveAttribute('data-onauth', 'onTelegramAuth(user)');
    await expect(script).toHaveAttribute('data-request-access', 'write');
  });

  await test.step('signing in through the widget reaches the chat view', async () => {
    await page.getByRole('button', { name: 'Log in with Telegram' }).click();
    await expect(page.locator('.logout-btn')).toBeVisible();
  });

  await test.step('all three keys were stored before the connection opened', async () => {
    const [first] = await storageAtConnect(page);
    expect(first.td_server).toBe(service.url);
    expect(first.td_apikey).toMatch(/\S/);
    const storedUser = JSON.parse(first.td_user ?? 'null') as Record<string, unknown>;
    expect(storedUser).toMatchObject({ name: 'Tess', telegram_username: 'tess_tg', pending: false });
    expect(storedUser).not.toHaveProperty('api_key');
  });

  await test.step('the stored key is the one that logged in, and survives a reload', async () => {
    const stored = await storedKeys(page);
    await page.reload();
    await expect(page.locator('.logout-btn')).toBeVisible();
    expect((await storedKeys(page)).td_apikey).toBe(stored.td_apikey);
  });
});
