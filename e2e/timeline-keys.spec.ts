// The timeline read from the keyboard in a long channel: Home and End reach the oldest loaded and
// the newest message, not just the edge of the rows drawn around the view, and the keys keep
// working after the focused message has scrolled far away.
import { account, openAs, openChannel } from './support/chat';
import { inTurns, standInHistory } from './support/history';
import { expect, test } from './support/service';

const TOTAL = 3_000;

// Older pages of 1,000, so a few of them reach the first message.
const history = standInHistory(TOTAL, 1_000, (seq) => inTurns(seq, `message ${seq}`));

test('Home and End go to the ends of a long channel, and the keys outlive the focused row', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'), async (context) => {
    await context.route(/\/api\/v1\/channels\/general\/messages/, history.route);
  });
  await openChannel(page, 'general');
  const timeline = page.locator('.messages');
  const newest = page.locator(`.messages .message[data-seq="${TOTAL}"]`);
  await expect(newest).toBeInViewport();
  const fromEnd = () => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);

  await test.step('Home from the list goes to the top of what is loaded, and on to the first message', async () => {
    // A scroll up loads one older page, so the rows drawn are a small part of those loaded.
    await timeline.evaluate((el) => (el.scrollTop = 0));
    await expect.poll(() => timeline.evaluate((el) => el.scrollHeight)).toBeGreaterThan(30_000);
    await timeline.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(fromEnd).toBeLessThan(2);
    await timeline.focus();
    for (let presses = 0; presses < 4; presses++) {
      const top = history.oldest();
      await page.keyboard.press('Home');
      // The oldest loaded message comes into view, and stays there as the next page goes in above.
      await expect(page.locator(`.messages .message[data-seq="${top}"]`)).toBeInViewport();
      if (top === 1) break;
      await expect.poll(() => history.oldest()).toBeLessThan(top);
      await expect(page.locator('.loading-more')).toHaveCount(0);
      await expect(page.locator(`.messages .message[data-seq="${top}"]`)).toBeInViewport();
    }
    expect(history.oldest()).toBe(1);
    await expect(page.locator('.messages .message[data-seq="1"]')).toBeInViewport();
  });

  await test.step('End goes back to the newest message', async () => {
    await page.keyboard.press('End');
    await expect(newest).toBeInViewport();
    await expect.poll(fromEnd).toBeLessThan(2);
  });

  await test.step('a row focused with the arrows, then scrolled far away, leaves PageUp working', async () => {
    await page.keyboard.press('ArrowUp');
    await expect(page.locator('.messages .message:focus')).toHaveCount(1);
    await timeline.evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
    await expect(page.locator('.messages .message:focus')).toHaveCount(0);
    const before = await timeline.evaluate((el) => el.scrollTop);
    await page.keyboard.press('PageUp');
    await expect.poll(() => timeline.evaluate((el) => el.scrollTop)).toBeLessThan(before - 100);
  });
});
