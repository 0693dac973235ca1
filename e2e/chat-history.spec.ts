// Paging back through a long channel: each older page goes in above without moving what is on screen.
import { account, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('scrolling back through several hundred messages keeps the view still', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(page, 'general');
  const timeline = page.locator('.messages');
  await expect(page.locator('.messages .message')).not.toHaveCount(0);

  await test.step('the first page opens at the bottom, on the newest message', async () => {
    await expect
      .poll(() => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight))
      .toBeLessThan(2);
  });

  // Only the rows near the view are drawn, so the first drawn row is the oldest loaded one
  // only while the view is at the top.
  const firstDrawn = () => timeline.evaluate((el) => Number((el.querySelector('.message') as HTMLElement).dataset.seq));
  // Older pages wait until the test has noted the row on screen. The spinner can show before
  // its request reaches the route, so a release that comes first lets the next request through.
  let held: (() => void) | null = null;
  let passes = 0;
  const release = () => {
    if (held) held();
    else passes += 1;
    held = null;
  };
  await page.route(/\/messages\?.*cursor=/, async (route) => {
    if (passes > 0) passes -= 1;
    else await new Promise<void>((r) => (held = r));
    await route.continue();
  });
  let pages = 0;
  await test.step('each scroll to the top brings one older page and the anchor row stays put', async () => {
    for (;;) {
      // Near the top but not at it, where a browser would also try to keep its own anchor.
      await timeline.evaluate((el) => (el.scrollTop = 40));
      const grew = await expect(page.locator('.loading-more'))
        .toBeVisible({ timeout: 3000 })
        .then(() => true)
        .catch(() => false);
      if (!grew) break;
      // The first message row on screen.
      const anchor = await timeline.evaluate((el) => {
        const top = el.getBoundingClientRect().top;
        const first = [...el.querySelectorAll<HTMLElement>('.message')].find((m) => m.getBoundingClientRect().top >= top)!;
        return { seq: first.dataset.seq!, top: first.getBoundingClientRect().top };
      });
      release();
      await expect.poll(firstDrawn).toBeLessThan(Number(anchor.seq));
      await expect(page.locator('.loading-more')).toHaveCount(0);
      const after = await page
        .locator(`.messages .message[data-seq="${anchor.seq}"]`)
        .evaluate((el) => el.getBoundingClientRect().top);
      expect(Math.abs(after - anchor.top), `row ${anchor.seq} moved`).toBeLessThanOrEqual(1);
      pages += 1;
    }
  });

  // 301 seeded messages: a first page of 30, then pages of 50 until nothing older is left.
  expect(pages).toBeGreaterThanOrEqual(5);
  await expect(page.locator('.messages .message').first()).toHaveAttribute('data-seq', '1');

  await test.step('walking down the whole channel shows every message once, in order', async () => {
    const windows = await timeline.evaluate(async (el) => {
      const out: number[][] = [];
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      let last = -1;
      for (el.scrollTop = 0; el.scrollTop !== last; el.scrollTop += el.clientHeight) {
        last = el.scrollTop;
        await frame();
        out.push([...el.querySelectorAll<HTMLElement>('.message')].map((m) => Number(m.dataset.seq)));
      }
      return out;
    });
    for (const w of windows) expect(w).toEqual([...w].sort((a, b) => a - b));
    const all = [...new Set(windows.flat())].sort((a, b) => a - b);
    expect(all.length).toBeGreaterThanOrEqual(301);
    expect(all).toEqual(Array.from({ length: all.length }, (_, i) => i + 1));
  });

  await test.step('from the top, the jump button brings the newest message back', async () => {
    await timeline.evaluate((el) => (el.scrollTop = 0));
    await page.locator('.scroll-fab').click();
    await expect
      .poll(() => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight))
      .toBeLessThan(2);
    await expect(page.locator('.scroll-fab')).toHaveCount(0);
  });
});
