// Steps the chat journeys share: logging a person in, choosing a channel, sending a message.
import { expect, type Browser, type BrowserContext, type Locator, type Page } from '@playwright/test';
import type { DemoAccount, RunningService } from './service';

/**
 * A fresh browser context logged in as `who`, showing the chat view. `prepare` sets the
 * context up before the first page loads (permissions, init scripts).
 */
export async function openAs(
  browser: Browser,
  service: RunningService,
  who: DemoAccount,
  prepare?: (context: BrowserContext) => Promise<void>,
): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await prepare?.(context);
  const page = await context.newPage();
  await page.goto(service.url + '/');
  // The page logs in by itself with stored credentials, as after a restart.
  await page.evaluate(
    ([url, key]) => {
      localStorage.setItem('td_server', url);
      localStorage.setItem('td_apikey', key);
    },
    [service.url, who.key],
  );
  await page.reload();
  await expect(page.locator('.chat-layout .user-name')).toHaveText(who.name);
  return page;
}

export function account(service: RunningService, name: string): DemoAccount {
  const found = service.accounts.find((a) => a.name === name);
  if (!found) throw new Error(`no demo account ${name}`);
  return found;
}

export function channelItem(page: Page, name: string): Locator {
  return page.locator('.sidebar .channel-item', { has: page.locator('.channel-name', { hasText: new RegExp(`^${name}$`) }) });
}

export async function openChannel(page: Page, name: string): Promise<void> {
  await channelItem(page, name).click();
  await expect(channelItem(page, name)).toHaveClass(/active/);
  await expect(page.locator('.messages .message, .messages .empty-state').first()).toBeVisible();
}

/** Bob and Carol, each in a browser of their own, both showing `channel`. */
export async function bobAndCarolIn(browser: Browser, service: RunningService, channel: string): Promise<[Page, Page]> {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(bob, channel);
  await openChannel(carol, channel);
  return [bob, carol];
}

export async function send(page: Page, text: string): Promise<void> {
  const input = page.locator('.message-input');
  await input.fill(text);
  await input.press('Enter');
}

/** Accepts every dialog the page opens (confirm, alert) and keeps their texts, in order. */
export function acceptDialogs(page: Page): string[] {
  const texts: string[] = [];
  page.on('dialog', (d) => {
    texts.push(d.message());
    void d.accept();
  });
  return texts;
}

/** The rows of the timeline whose text is exactly `text`. */
export function rowsWithText(page: Page, text: string): Locator {
  return page.locator('.messages .message', { has: page.locator('.text', { hasText: new RegExp(`^${escape(text)}$`) }) });
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
