// The chat view's look on the real components and the real store, against the real service:
// layout at the narrow threshold, the regions that scroll, message rows, scrollbars, colour
// emoji, the thread panel's place and header controls that all do something.
import { writeFileSync } from 'node:fs';
import type { Locator, Page } from '@playwright/test';
import { test, expect } from './support/service';
import { account, openAs, rowsWithText, send } from './support/chat';
import { colourfulShare } from './support/pixels';

// Headless Chromium hides scrollbars unless told not to; their width is part of the look.
test.use({
  launchOptions: {
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
    ignoreDefaultArgs: ['--hide-scrollbars'],
  },
});

const box = async (locator: Locator) => (await locator.first().boundingBox())!;
const style = (locator: Locator, property: string) =>
  locator.first().evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), property);

async function shotOf(page: Page, locator: Locator, name: string): Promise<string> {
  const path = test.info().outputPath(`${name}.png`);
  writeFileSync(path, await locator.screenshot());
  await test.info().attach(name, { path, contentType: 'image/png' });
  return path;
}

test('the chat view in the theme, on the real components', async ({ browser, service }) => {
  // Carol: "@Carol" in the seeded history is a mention of her own.
  const page = await openAs(browser, service, account(service, 'Carol'));
  const messages = page.locator('.chat-layout .messages');
  await expect(messages.locator('.message').first()).toBeVisible();

  await test.step('769 px: the sidebar beside the timeline; 768 px: floating over it', async () => {
    await page.setViewportSize({ width: 769, height: 800 });
    expect((await box(page.locator('.sidebar'))).width).toBe(260);
    expect((await box(page.locator('.chat-main'))).x).toBe(260);
    await expect(page.locator('.mobile-logout')).toBeHidden();

    await page.setViewportSize({ width: 768, height: 800 });
    await expect(page.locator('.mobile-logout')).toBeVisible();
    if (!(await page.locator('.sidebar').isVisible())) await page.getByRole('button', { name: 'Show sidebar' }).click();
    expect((await box(page.locator('.sidebar'))).width).toBe(280);
    expect((await box(page.locator('.chat-main'))).x).toBe(0);
    expect(await style(page.locator('.sidebar'), 'z-index')).toBe('10');
    await page.setViewportSize({ width: 1200, height: 800 });
    if (!(await page.locator('.sidebar').isVisible())) await page.getByRole('button', { name: 'Show sidebar' }).click();
  });

  await test.step('the page never scrolls; the timeline does, with a 6 px scrollbar', async () => {
    const sizes = await page.evaluate(() => ({ doc: document.documentElement.scrollHeight, view: innerHeight }));
    expect(sizes.doc).toBe(sizes.view);
    const list = await messages.evaluate((e: HTMLElement) => ({
      scrolls: e.scrollHeight > e.clientHeight,
      bar: e.offsetWidth - e.clientWidth - parseFloat(getComputedStyle(e).borderLeftWidth) - parseFloat(getComputedStyle(e).borderRightWidth),
    }));
    expect(list).toEqual({ scrolls: true, bar: 6 });
    // Nothing switches the engine's own scrollbar rules off on the other scrolling regions.
    expect(await style(page.locator('.channel-list'), 'scrollbar-width')).toBe('auto');
    const composer = await box(page.locator('.input-section'));
    expect(Math.round(composer.y + composer.height)).toBe(800);
  });

  await test.step('message rows: grouping, text, own mentions, pinned over selected', async () => {
    await send(page, '👍👍👍');
    const emojiRow = rowsWithText(page, '👍👍👍');
    await expect(emojiRow).toBeVisible();
    expect(await style(emojiRow.locator('.text'), 'font-size')).toBe('36px');
    expect(await style(messages.locator('.message:not(.consecutive)'), 'margin-top')).toBe('12px');
    const consecutive = messages.locator('.message.consecutive');
    if ((await consecutive.count()) > 0) {
      expect(await style(consecutive, 'padding-top')).toBe('1px');
      expect(await style(consecutive.locator('.avatar-spacer'), 'width')).toBe('32px');
    }
    const text = messages.locator('.message .text').first();
    expect(await style(text, 'font-size')).toBe('15px');
    expect(await style(text, 'white-space')).toBe('pre-wrap');
    await send(page, 'a **bold** word');
    // Polled: the local copy is replaced by the service's echo.
    await expect.poll(() => style(rowsWithText(page, 'a bold word').locator('.text strong'), 'font-weight')).toBe('700');

    // The seeded welcome message is pinned; selecting it keeps the pinned tint.
    const pinned = messages.locator('.message.pinned').last();
    await pinned.scrollIntoViewIfNeeded();
    await pinned.evaluate((e) => e.classList.add('selected'));
    expect(await style(pinned, 'background-color')).toBe('rgba(79, 140, 255, 0.04)');
    expect(await style(pinned, 'border-left-width')).toBe('3px');
    await pinned.evaluate((e) => e.classList.remove('selected'));
  });

  await test.step('emoji are drawn in colour, in messages and on the composer', async () => {
    await send(page, '☕😊');
    const row = rowsWithText(page, '☕😊');
    await expect(row).toBeVisible();
    // The service's echo replaces the local copy; the picture is of the row that stays.
    await expect(row).not.toHaveClass(/pending/);
    expect(await colourfulShare(await shotOf(page, row.locator('.text'), 'emoji-message'))).toBeGreaterThan(0.3);
    const button = page.locator('.emoji-input-btn');
    expect(await colourfulShare(await shotOf(page, button, 'emoji-button'))).toBeGreaterThan(0.3);
    // Text beside emoji keeps the text font: digits are not taken from the emoji face.
    expect(await style(text(page), 'font-family')).toMatch(/^Inter, "Tindrel Emoji"/);
  });

  await test.step('the thread panel: beside the timeline, above the composer; replies light up', async () => {
    const row = rowsWithText(page, '☕😊');
    await row.hover();
    await row.getByRole('button', { name: 'Thread' }).click();
    const panel = page.locator('.thread-panel');
    await expect(panel.locator('.thread-empty')).toHaveText('No replies yet');
    // Without replies the reply box still keeps to the foot of the panel.
    const [frame, input] = [await box(panel), await box(panel.locator('.thread-input'))];
    expect(input.y + input.height).toBeCloseTo(frame.y + frame.height, 0);
    const [column, composer] = [await box(page.locator('.messages-column')), await box(page.locator('.input-section'))];
    expect(frame).toMatchObject({ y: column.y, width: 320 });
    expect(frame.x).toBeGreaterThanOrEqual(column.x + column.width);
    expect(frame.y + frame.height).toBeCloseTo(composer.y, 0);

    await panel.locator('.thread-textarea').fill('on it');
    await panel.getByRole('button', { name: 'Send' }).click();
    const reply = panel.locator('.thread-replies .thread-msg');
    await expect(reply).toHaveCount(1);
    await reply.hover();
    const looks: [Locator, string, string][] = [
      [reply, 'background-color', 'rgb(26, 26, 26)'],
      [reply.locator('.thread-time'), 'font-size', '11px'],
    ];
    for (const [target, property, expected] of looks) expect(await style(target, property), property).toBe(expected);
    // The selection bar covers the foot of the timeline, not the panel's reply box.
    await row.click({ button: 'right' });
    await page.getByRole('menu', { name: 'Message actions' }).getByRole('menuitem', { name: 'Select', exact: true }).click();
    const bar = await box(page.getByRole('toolbar', { name: 'Selected messages' }));
    expect(bar.x + bar.width).toBe(column.x + column.width);
    await page.getByRole('toolbar', { name: 'Selected messages' }).getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Close thread' }).click();
  });

  await test.step("a row's toolbar stays under the pinned bar", async () => {
    const banner = await box(page.locator('.pin-banner'));
    const rows = messages.locator('.message');
    // Bring the last row above the bar's foot down to 5 px below it: its toolbar reaches into the bar.
    const last = await rows.evaluateAll(
      (els, foot) => els.reduce((pick, e, i) => (e.getBoundingClientRect().top < foot ? i : pick), -1),
      banner.y + banner.height,
    );
    const row = rows.nth(last);
    const top = (await box(row)).y;
    await messages.evaluate((e, by) => (e.scrollTop += by), top - (banner.y + banner.height + 5));
    const moved = await box(row);
    await page.mouse.move(moved.x + moved.width / 2, moved.y + moved.height - 4);
    const toolbar = await box(row.locator('.message-actions'));
    expect(toolbar.y).toBeLessThan(banner.y + banner.height);
    const onTop = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest('.pin-banner, .message-actions')?.className,
      [toolbar.x + toolbar.width / 2, banner.y + banner.height - 2],
    );
    expect(onTop).toBe('pin-banner');
  });

  await test.step('every control in the chat header does something', async () => {
    const header = page.locator('.chat-header');
    const buttons = header.locator('button:visible');
    const count = await buttons.count();
    expect(count).toBeGreaterThanOrEqual(4);
    for (let i = 0; i < count; i++) {
      const label = (await buttons.nth(i).getAttribute('aria-label')) ?? (await buttons.nth(i).textContent());
      const before = await page.locator('#app').innerHTML();
      await buttons.nth(i).click();
      await expect.poll(() => page.locator('#app').innerHTML(), { message: `${label} changes nothing` }).not.toBe(before);
      // A fresh view for the next control.
      await page.reload();
      await expect(page.locator('.chat-layout .user-name')).toHaveText('Carol');
      await expect(buttons).toHaveCount(count);
    }
  });

  await test.step('reduced motion stops the transitions', async () => {
    const sendButton = page.locator('.send-btn');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect(parseFloat(await style(sendButton, 'transition-duration'))).toBeLessThan(0.01);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    expect(parseFloat(await style(sendButton, 'transition-duration'))).toBeGreaterThan(0.1);
  });
});

function text(page: Page): Locator {
  return page.locator('.chat-layout .messages .text');
}
