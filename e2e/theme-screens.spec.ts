// The main views against reference images kept in the repository, at 1200 x 800 and 700 x 800.
// The data is made by the journey (a channel of its own with fixed messages), the page's clock
// is held, and what still moves with the real time (message times, date labels) is masked.
//
// After a deliberate change to the look, update the references and review them in the diff:
//   npx playwright test e2e/theme-screens.spec.ts --update-snapshots
// (the configuration never writes them by itself).
import type { Page } from '@playwright/test';
import { test, expect } from './support/service';
import { account, openAs, openChannel } from './support/chat';
import { keepToService } from './support/login';
import { speakerFor } from './support/speaker';

const SIZES = [
  { width: 1200, height: 800 },
  { width: 700, height: 800 },
];

async function api(url: string, key: string, path: string, body: unknown): Promise<Record<string, unknown>> {
  const res = await fetch(`${url}/api/v1/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-API-Key': key },
    body: JSON.stringify(body),
  });
  expect(res.ok, `${path}: ${res.status}`).toBe(true);
  return (await res.json()) as Record<string, unknown>;
}

const still = (page: Page) => ({
  animations: 'disabled' as const,
  caret: 'hide' as const,
  mask: [page.locator('.time'), page.locator('.date-separator'), page.locator('.last-seen-text')],
  maxDiffPixelRatio: 0.01,
});

test('the login and chat views match their reference images', async ({ browser, service }) => {
  const alice = account(service, 'Alice');

  await test.step('a channel of fixed messages from three people', async () => {
    const created = await api(service.url, alice.key, 'channels', {
      name: 'screens',
      type: 'public',
      description: 'Reference images of the look',
    });
    const id = String((created.channel as { id: string }).id);
    for (const who of ['Bob', 'Carol']) await api(service.url, alice.key, `members/${id}`, { user_id: account(service, who).id });
    const lines: [string, string, number?][] = [
      ['Alice', 'Morning! The **release** is tagged.'],
      ['Bob', 'Great, I will write the notes for `v0.2.0`'],
      ['Bob', 'Draft: https://example.com/notes'],
      ['Carol', '@Alice can we keep the old key around for a week?'],
      ['Alice', 'Yes, until Friday 👍'],
      ['Carol', '☕😊'],
    ];
    let first = 0;
    for (const [who, text] of lines) {
      const speaker = await speakerFor(service.url, account(service, who).key);
      try {
        const sent = await speaker.say(id, text, text.startsWith('Yes') ? first : 0);
        if (first === 0) first = Number(sent.seq);
      } finally {
        speaker.close();
      }
    }
  });

  for (const size of SIZES) {
    await test.step(`login view at ${size.width} x ${size.height}`, async () => {
      const context = await browser.newContext({ viewport: size });
      const page = await context.newPage();
      await page.clock.setFixedTime(Date.now());
      // Nothing from another host: the Telegram tab shows its offline state.
      await keepToService(page, service.url, '');
      await page.route(/telegram-widget\.js/, (route) => route.abort());
      await page.goto(service.url + '/');
      await expect(page.locator('.telegram-hint')).toHaveText('Telegram login is unavailable right now.');
      await expect(page).toHaveScreenshot(`login-${size.width}.png`, still(page));
      await context.close();
    });
  }

  // The chat view asks for notification permission as it starts, and headless Chromium refuses
  // at once; a refusal that lands before the push check hides the banner. Granting it up front
  // keeps the picture the same on every run.
  const page = await openAs(browser, service, alice, (context) => context.grantPermissions(['notifications']));
  await page.clock.setFixedTime(Date.now());
  await openChannel(page, 'screens');
  await expect(page.locator('.messages .message')).toHaveCount(6);
  // The push banner is part of the picture; it shows once the service worker is ready.
  await expect(page.locator('.push-banner')).toBeVisible();
  for (const size of SIZES) {
    await test.step(`chat view at ${size.width} x ${size.height}`, async () => {
      await page.setViewportSize(size);
      await page.locator('.message-input').focus();
      await expect(page).toHaveScreenshot(`chat-${size.width}.png`, still(page));
    });
  }
});
