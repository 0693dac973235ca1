// Copying a long stretch of a long channel: text selected by dragging down past the bottom of the
// timeline, which scrolls under the pointer, is copied from where the drag began, every message
// once and in order, without the row toolbars' symbols or the avatars' initials.
import { account, openAs, openChannel } from './support/chat';
import { inTurns, standInHistory } from './support/history';
import { expect, test } from './support/service';

const TOTAL = 3_000;

// Older pages of 1,000, so a few of them reach the first message.
const history = standInHistory(TOTAL, 1_000, (seq) => inTurns(seq, `line ${seq}`));

test('a drag over many messages copies them all from where it began', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'), async (context) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await context.route(/\/api\/v1\/channels\/general\/messages/, history.route);
  });
  await openChannel(page, 'general');
  const timeline = page.locator('.messages');
  await expect(page.locator(`.messages .message[data-seq="${TOTAL}"]`)).toBeInViewport();
  // One older page, and the view some way up into it.
  await timeline.evaluate((el) => (el.scrollTop = 0));
  await expect.poll(() => timeline.evaluate((el) => el.scrollHeight)).toBeGreaterThan(30_000);
  await expect(page.locator('.loading-more')).toHaveCount(0);
  await timeline.evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 8000));

  // The drag begins on the text of a message near the top of the view.
  const first = await timeline.evaluate(async (el) => {
    // Once the rows around the new place are drawn.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const top = el.getBoundingClientRect().top + 60;
    const row = [...el.querySelectorAll<HTMLElement>('.message')].find((m) => m.getBoundingClientRect().top > top)!;
    return Number(row.dataset.seq);
  });
  const start = page.locator(`.messages .message[data-seq="${first}"] .text`);
  const from = (await start.boundingBox())!;
  const view = (await timeline.boundingBox())!;
  await page.mouse.move(from.x + 1, from.y + from.height / 2);
  await page.mouse.down();
  // Held below the bottom edge, the pointer makes the timeline scroll on.
  const low = view.y + view.height + 20;
  await page.mouse.move(from.x + 200, low, { steps: 5 });
  const end = Date.now() + 4000;
  for (let i = 0; Date.now() < end; i++) {
    await page.mouse.move(from.x + 200 + (i % 2), low);
    await page.waitForTimeout(50);
  }
  await page.mouse.up();
  await page.keyboard.press('Control+c');
  const copied = await page.evaluate(() => navigator.clipboard.readText());

  const lines = [...copied.matchAll(/line (\d+)/g)].map((m) => Number(m[1]));
  expect(lines[0]).toBe(first);
  // Far more than the rows drawn around the view at any one time.
  expect(lines.length).toBeGreaterThan(80);
  expect(lines).toEqual(Array.from({ length: lines.length }, (_, i) => first + i));
  for (const symbol of ['😀', '💬', '🧵', '⋯']) expect(copied).not.toContain(symbol);
  // Nor the avatars' initials, each on a line of its own before the name.
  expect(copied).toContain('Bob');
  expect(copied).not.toMatch(/^[AB]$/m);
});
