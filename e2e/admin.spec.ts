// An admin approves one pending Telegram registration, who then logs in, and rejects another;
// a user without the admin role sees the service's refusal.
import { test as base, expect, startService, type RunningService } from './support/service';
import { account, openAs } from './support/chat';
import { fakeWidgetScript, keepToService, signedTelegramUser } from './support/login';

const BOT_TOKEN = '515151:admin-journey';

const test = base.extend<{ service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService({ args: ['--require-approval', '--telegram-bot-token', BOT_TOKEN] });
    await use(service);
    await service.dispose();
  },
});

test('an admin approves and rejects pending registrations', async ({ browser, service }) => {
  const tess = signedTelegramUser(BOT_TOKEN, { id: 880001, first_name: 'Tess', username: 'tess_tg' });
  const ray = signedTelegramUser(BOT_TOKEN, { id: 880002, first_name: 'Ray' });
  const telegramLogin = (user: unknown) =>
    fetch(`${service.url}/api/v1/auth/telegram`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(user),
    });

  await test.step('two people sign in with Telegram and are told to wait', async () => {
    for (const user of [tess, ray]) {
      const answer = await telegramLogin(user);
      expect(answer.status).toBe(200);
      expect(await answer.json()).toMatchObject({ pending: true });
    }
  });

  await test.step('Bob, no admin, opens the admin view and sees the refusal', async () => {
    const bob = await openAs(browser, service, account(service, 'Bob'));
    await bob.getByRole('button', { name: 'Admin Panel' }).click();
    await expect(bob.locator('.admin .refusal')).toHaveText('⛔ Admins only');
    await expect(bob.locator('.admin .empty')).toHaveText(['No pending registrations']);
    await bob.getByRole('button', { name: '← Back to Chat' }).click();
    await expect(bob.locator('.chat-layout .user-name')).toHaveText('Bob');
    await bob.context().close();
  });

  const alice = await openAs(browser, service, account(service, 'Alice'));
  const card = (name: string) => alice.locator('.admin .user-card:not(.small)', { hasText: name });
  const person = (name: string) => alice.locator('.admin .user-card.small', { hasText: name });

  await test.step('Alice sees the pending people and those with access', async () => {
    await alice.getByRole('button', { name: 'Admin Panel' }).click();
    await expect(alice.getByRole('heading', { name: '🤖👩 nestWarden Admin' })).toBeVisible();
    await expect(alice.getByRole('heading', { name: /^⏳ Pending Approval/ })).toHaveText('⏳ Pending Approval (3)');
    await expect(card('Tess').locator('.username')).toHaveText('@tess_tg');
    await expect(card('Ray').locator('.username')).toHaveCount(0);
    await expect(card('Ray').locator('.avatar.placeholder')).toHaveText('R');
    await expect(person('Alice').locator('.status')).toHaveText('online');
    await expect(person('Alice').locator('.status')).toHaveClass('status online');
    await expect(person('Carol').locator('.status')).toHaveText('offline');
  });

  await test.step('in a narrow window a card keeps its name and date readable, the buttons under them', async () => {
    await alice.setViewportSize({ width: 390, height: 800 });
    const box = async (selector: string) => (await card('Tess').locator(selector).boundingBox())!;
    const [info, meta, actions] = [await box('.info'), await box('.meta'), await box('.actions')];
    // "Registered: " and the date on one line of .8 rem text.
    expect(meta.height).toBeLessThan(20);
    expect(actions.y).toBeGreaterThanOrEqual(info.y + info.height);
    expect(actions.x).toBeCloseTo(info.x, 0);
    // The column keeps its padding of 2 rem.
    expect(await alice.locator('.admin').evaluate((e) => getComputedStyle(e).paddingLeft)).toBe('32px');
    await alice.setViewportSize({ width: 1200, height: 800 });
  });

  // A second admin window, open since before Tess is approved in the first.
  const other = await openAs(browser, service, account(service, 'Alice'));
  await other.getByRole('button', { name: 'Admin Panel' }).click();
  const otherCard = (name: string) => other.locator('.admin .user-card:not(.small)', { hasText: name });
  await expect(otherCard('Tess')).toHaveCount(1);

  await test.step('she approves Tess, who moves to the people with access', async () => {
    await card('Tess').getByRole('button', { name: '✅ Approve' }).click();
    await expect(alice.locator('.admin .toast')).toHaveText('✅ Approved Tess');
    await expect(alice.locator('.admin .toast')).toHaveCSS('background-color', 'rgb(26, 58, 26)');
    await expect(card('Tess')).toHaveCount(0);
    await expect(person('Tess')).toHaveText(/Tess — user/);
  });

  await test.step('the other window, approving Tess too, is refused and drops her card', async () => {
    await otherCard('Tess').getByRole('button', { name: '✅ Approve' }).click();
    await expect(other.locator('.admin .toast')).toHaveText('❌ Error: No such pending registration');
    // A refusal reads as an error, in red, not in the green of a success.
    await expect(other.locator('.admin .toast')).toHaveCSS('color', 'rgb(255, 107, 107)');
    await expect(otherCard('Tess')).toHaveCount(0);
    await expect(other.locator('.admin .user-card.small', { hasText: 'Tess' })).toHaveCount(1);
    await other.context().close();
  });

  await test.step('she rejects Ray after confirming', async () => {
    const asked: string[] = [];
    alice.once('dialog', (d) => {
      asked.push(d.message());
      void d.accept();
    });
    await card('Ray').getByRole('button', { name: '🚫 Reject' }).click();
    await expect(alice.locator('.admin .toast')).toHaveText('🚫 Rejected Ray');
    expect(asked).toEqual(['Reject and delete Ray?']);
    await expect(card('Ray')).toHaveCount(0);
    await expect(alice.getByRole('heading', { name: /^⏳ Pending Approval/ })).toHaveText('⏳ Pending Approval (1)');
  });

  await test.step('Tess now logs in with Telegram; Ray is refused', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await keepToService(page, service.url, fakeWidgetScript(tess));
    await page.goto(service.url + '/');
    await page.getByRole('button', { name: 'Log in with Telegram' }).click();
    await expect(page.locator('.chat-layout .user-name')).toHaveText('Tess');
    await context.close();
    const refused = await telegramLogin(ray);
    expect(refused.status).toBe(403);
  });

  await test.step('back to a fresh chat view', async () => {
    await alice.getByRole('button', { name: '← Back to Chat' }).click();
    await expect(alice.locator('.admin')).toHaveCount(0);
    await expect(alice.locator('.chat-layout .channel-item').first()).toBeVisible();
  });
});
