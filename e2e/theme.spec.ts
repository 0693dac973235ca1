import { expect, test, type Page } from '@playwright/test';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { chatViewDocument } from './support/chat-markup';

// The built stylesheet, exactly as the page ships it.
function builtStylesheet(): string {
  const dist = process.env.TINDREL_DIST_DIR ?? join(process.cwd(), 'dist');
  const assets = join(dist, 'assets');
  const css = readdirSync(assets).find((f) => f.endsWith('.css'));
  if (!css) throw new Error(`no stylesheet in ${assets}; build the page first`);
  return readFileSync(join(assets, css), 'utf8');
}

async function open(page: Page, width: number) {
  await page.setViewportSize({ width, height: 700 });
  await page.setContent(chatViewDocument(builtStylesheet()));
}

const box = async (page: Page, selector: string) => (await page.locator(selector).first().boundingBox())!;

test('the chat view sits the sidebar beside the timeline above 768 px and floats it at 768', async ({ page }) => {
  await test.step('769 px: beside', async () => {
    await open(page, 769);
    const sidebar = await box(page, '.sidebar');
    const main = await box(page, '.chat-main');
    expect(sidebar.width).toBe(260);
    expect(main.x).toBe(260);
    await expect(page.locator('.mobile-logout')).toBeHidden();
  });

  await test.step('768 px: floating over the messages', async () => {
    await open(page, 768);
    const sidebar = await box(page, '.sidebar');
    const main = await box(page, '.chat-main');
    expect(sidebar.width).toBe(280);
    expect(main.x).toBe(0);
    await expect(page.locator('.mobile-logout')).toBeVisible();
    expect(await page.locator('.sidebar').evaluate((e) => getComputedStyle(e).zIndex)).toBe('10');
  });
});

test('the page itself never scrolls; only the regions inside it do', async ({ page }) => {
  await open(page, 1200);
  await page.locator('.messages').evaluate((el) => {
    for (let i = 0; i < 80; i++) el.insertAdjacentHTML('beforeend', '<div class="message"><div class="text">x</div></div>');
  });
  const sizes = await page.evaluate(() => ({
    doc: document.documentElement.scrollHeight,
    view: window.innerHeight,
    messages: document.querySelector('.messages')!.scrollHeight > document.querySelector('.messages')!.clientHeight,
  }));
  expect(sizes.doc).toBe(sizes.view);
  expect(sizes.messages).toBe(true);
  // The composer stays at the foot of the window.
  const composer = await box(page, '.input-section');
  expect(Math.round(composer.y + composer.height)).toBe(700);
});

test('message rows take the theme: grouping, pins over selection, text, mentions', async ({ page }) => {
  await open(page, 1200);
  const style = (selector: string, prop: string) =>
    page.locator(selector).first().evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), prop);
  expect(await style('.message:not(.consecutive)', 'margin-top')).toBe('12px');
  expect(await style('.message.consecutive', 'padding-top')).toBe('1px');
  expect(await style('.message.consecutive .avatar-spacer', 'width')).toBe('32px');
  expect(await style('.text', 'white-space')).toBe('pre-wrap');
  expect(await style('.text', 'font-size')).toBe('15px');
  expect(await style('.text.emoji-large', 'font-size')).toBe('36px');
  expect(await style('.mention-self', 'background-color')).toBe('rgba(79, 140, 255, 0.35)');
  expect(await style('code.inline-code', 'color')).toBe('rgb(255, 107, 157)');

  await test.step('a message both pinned and selected shows the pinned tint', async () => {
    const row = page.locator('.message.pinned');
    await row.evaluate((e) => e.classList.add('selected'));
    expect(await row.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe('rgba(79, 140, 255, 0.04)');
    expect(await row.evaluate((e) => getComputedStyle(e).borderLeftWidth)).toBe('3px');
  });
});

test('reduced motion stops the typing dots and transitions', async ({ page }) => {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await open(page, 1200);
  const dot = page.locator('.typing-dots span').first();
  expect(await dot.evaluate((e) => getComputedStyle(e).animationName)).toBe('none');
  const fab = page.locator('.scroll-fab');
  expect(await fab.evaluate((e) => parseFloat(getComputedStyle(e).transitionDuration))).toBeLessThan(0.01);

  await page.emulateMedia({ reducedMotion: 'no-preference' });
  expect(await dot.evaluate((e) => getComputedStyle(e).animationName)).toBe('typing-bounce');
});

test('screens of the chat view, wide and narrow', async ({ page }, info) => {
  await open(page, 1200);
  await page.screenshot({ path: info.outputPath('chat-wide.png') });
  await open(page, 420);
  await page.screenshot({ path: info.outputPath('chat-narrow.png') });
  await expect(page.locator('.chat-layout')).toBeVisible();
});
