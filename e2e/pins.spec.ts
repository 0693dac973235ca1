// Pins: a message pinned from the context menu shows in the pinned bar and as a tinted row, for
// the person who pinned it and, once the channel's pins are loaded again, for the other person;
// unpinning takes both away. An edit of the pinned message shows in both bars at once, and its
// deletion takes them away.
import type { Page } from '@playwright/test';
import { acceptDialogs, account, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

async function menuAction(page: Page, text: string, action: 'Pin' | 'Unpin' | 'Edit' | 'Delete for everyone'): Promise<void> {
  await rowsWithText(page, text).click({ button: 'right' });
  await page.getByRole('menu', { name: 'Message actions' }).getByRole('menuitem', { name: action, exact: true }).click();
}

/** The other person sees the pins as they stand when the channel is next opened. */
async function reopen(page: Page, channel: string): Promise<void> {
  await openChannel(page, 'general');
  const pins = page.waitForResponse((r) => r.url().endsWith(`/api/v1/pins/${channel}`));
  await openChannel(page, channel);
  await pins;
}

test('pinning and unpinning a message, seen by the other person', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(bob, 'random');
  await openChannel(carol, 'random');
  const text = 'Release checklist: tag, build, announce';
  await send(bob, text);
  await expect(rowsWithText(carol, text)).toHaveCount(1);

  await test.step('Bob pins it: the bar counts it and previews it, and the row is marked', async () => {
    await menuAction(bob, text, 'Pin');
    const bar = bob.locator('.pin-banner-main');
    await expect(bar).toContainText('1 pinned message');
    await expect(bar).toContainText(`— Bob: ${text}`);
    await expect(rowsWithText(bob, text)).toHaveClass(/pinned/);
    await expect(rowsWithText(bob, text).locator('.pin-icon')).toHaveAttribute('title', 'Pinned');
    // Scrolled to the top, the history starts below the bar, not under it.
    const start = await bob.locator('.messages').evaluate((list) => {
      const first = list.firstElementChild as HTMLElement;
      return first.getBoundingClientRect().top - list.getBoundingClientRect().top + list.scrollTop;
    });
    expect(start).toBeGreaterThanOrEqual(await bob.locator('.pin-banner').evaluate((bar) => bar.getBoundingClientRect().height));
  });

  await test.step('Carol sees the pin once she opens the channel again', async () => {
    await reopen(carol, 'random');
    await expect(carol.locator('.pin-banner-main')).toContainText(`1 pinned message— Bob: ${text}`);
    await expect(rowsWithText(carol, text)).toHaveClass(/pinned/);
    // The list jumps to the pinned message.
    await carol.locator('.pin-banner-main').click();
    await carol.locator('.pin-banner-list .pin-jump', { hasText: text }).click();
    await expect(carol.locator('.pin-banner-list')).toHaveCount(0);
    await expect(rowsWithText(carol, text)).toHaveClass(/highlight/);
  });

  await test.step('Bob unpins it from the menu: the bar goes; Carol sees the same after a reload', async () => {
    await menuAction(bob, text, 'Unpin');
    await expect(bob.locator('.pin-banner')).toHaveCount(0);
    await expect(rowsWithText(bob, text)).not.toHaveClass(/pinned/);
    await reopen(carol, 'random');
    await expect(carol.locator('.pin-banner')).toHaveCount(0);
    await expect(rowsWithText(carol, text)).not.toHaveClass(/pinned/);
  });

  await test.step('a pinned message edited shows its new words in both bars; deleted, it leaves both', async () => {
    await menuAction(bob, text, 'Pin');
    await reopen(carol, 'random');
    await expect(carol.locator('.pin-banner-main')).toContainText(text);
    await menuAction(bob, text, 'Edit');
    const box = bob.locator('.messages .edit-textarea');
    await box.fill('Release checklist: tag, build, test, announce');
    await box.press('Enter');
    for (const page of [bob, carol]) {
      await expect(page.locator('.pin-banner-main')).toContainText('1 pinned message— Bob: Release checklist: tag, build, test, announce');
    }
    acceptDialogs(bob);
    await menuAction(bob, 'Release checklist: tag, build, test, announce', 'Delete for everyone');
    for (const page of [bob, carol]) await expect(page.locator('.pin-banner')).toHaveCount(0);
  });
});
