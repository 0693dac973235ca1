// Bob has the page in the background: Alice's message in another channel shows a desktop
// notification and blinks the title, a click on it opens that channel, and a muted channel
// stays quiet.
import type { BrowserContext, Page } from '@playwright/test';
import { account, channelItem, openAs, openChannel, send } from './support/chat';
import { expect, test } from './support/service';

interface Recorded {
  title: string;
  body: string;
  tag: string;
}

// The page's own notification code runs; only the constructor is counted, and the page's
// visibility is set by the test (a headless browser is never minimised).
async function recordNotifications(context: BrowserContext): Promise<void> {
  await context.grantPermissions(['notifications']);
  await context.addInitScript(() => {
    const w = window as unknown as Record<string, unknown>;
    let hidden = false;
    Object.defineProperty(Document.prototype, 'visibilityState', { get: () => (hidden ? 'hidden' : 'visible') });
    Object.defineProperty(Document.prototype, 'hidden', { get: () => hidden });
    w.__setHidden = (h: boolean) => {
      hidden = h;
      document.dispatchEvent(new Event('visibilitychange'));
    };
    const made: Notification[] = [];
    w.__made = made;
    class Counted extends Notification {
      constructor(title: string, options?: NotificationOptions) {
        super(title, options);
        made.push(this);
      }
    }
    w.Notification = Counted;
  });
}

const shown = (page: Page) =>
  page.evaluate(() =>
    ((window as unknown as { __made: Notification[] }).__made ?? []).map((n) => ({ title: n.title, body: n.body, tag: n.tag })),
  ) as Promise<Recorded[]>;

const setHidden = (page: Page, hidden: boolean) =>
  page.evaluate((h) => (window as unknown as { __setHidden: (h: boolean) => void }).__setHidden(h), hidden);

test('a message in the background notifies, blinks the title and opens its channel on a click', async ({ browser, service }) => {
  const bobPage = await openAs(browser, service, account(service, 'Bob'), recordNotifications);
  const alicePage = await openAs(browser, service, account(service, 'Alice'));
  await openChannel(bobPage, 'general');
  await openChannel(alicePage, 'random');

  await test.step('while Bob\'s page is hidden, Alice writes in "random"', async () => {
    await setHidden(bobPage, true);
    await send(alicePage, 'ship it');
    await expect.poll(() => shown(bobPage)).toEqual([{ title: 'Alice', body: 'ship it', tag: expect.stringMatching(/^td-random-\d+$/) }]);
    await expect(channelItem(bobPage, 'random').locator('.unread-badge')).toHaveText('1');
  });

  await test.step('the title blinks between the news and the count of hidden arrivals', async () => {
    await expect.poll(() => bobPage.title()).toBe('💬 New message!');
    await expect.poll(() => bobPage.title()).toBe('(1) tindrel');
  });

  await test.step('a click on the notification opens "random"', async () => {
    await bobPage.evaluate(() => (window as unknown as { __made: Notification[] }).__made[0].dispatchEvent(new Event('click')));
    await expect(channelItem(bobPage, 'random')).toHaveClass(/active/);
    await expect(channelItem(bobPage, 'random').locator('.unread-badge')).toHaveCount(0);
    await setHidden(bobPage, false);
    await expect.poll(() => bobPage.title()).toBe('tindrel');
  });

  await test.step('after "Mute channel", a message there counts as unread but makes no notification', async () => {
    await openChannel(bobPage, 'general');
    await openChannel(bobPage, 'random');
    await bobPage.getByRole('button', { name: 'Mute channel' }).click();
    await expect(bobPage.getByRole('button', { name: 'Unmute channel' })).toBeVisible();
    expect(await bobPage.evaluate(() => JSON.parse(localStorage.getItem('td_muted') ?? '{}'))).toEqual({ random: true });
    await openChannel(bobPage, 'general');
    await setHidden(bobPage, true);
    await send(alicePage, 'quiet please');
    await expect(channelItem(bobPage, 'random').locator('.unread-badge')).toHaveText('1');
    await expect(channelItem(bobPage, 'random').locator('.muted-icon')).toBeVisible();
    expect(await shown(bobPage)).toHaveLength(1);
    expect(await bobPage.title()).toBe('(1) tindrel');
  });
});
