// Paging back through a long channel: each older page goes in above without moving what is on screen.
import { account, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('scrolling back through several hundred messages keeps the view still', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(page, 'general');
  const timeline = page.locator('.messages');
  const rows = page.locator('.messages .message');
  await expect(rows).not.toHaveCount(0);

  await test.step('the first page opens at the bottom, on the newest message', async () => {
    await expect
      .poll(() => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight))
      .toBeLessThan(2);
  });

  const seen = new Set<string>();
  let pages = 0;
  await test.step('each scroll to the top brings one older page and the anchor row stays put', async () => {
    for (;;) {
      const before = await rows.count();
      // The row at the top of the view before the older page arrives.
      const anchor = await timeline.evaluate((el) => {
        // Near the top but not at it, where a browser would also try to keep its own anchor.
        el.scrollTop = 40;
        const first = el.querySelector('.message') as HTMLElement;
        return { seq: first.dataset.seq!, top: first.getBoundingClientRect().top };
      });
      const grew = await expect
        .poll(() => rows.count(), { timeout: 5000 })
        .toBeGreaterThan(before)
        .then(() => true)
        .catch(() => false);
      if (!grew) break;
      await expect(page.locator('.loading-more')).toHaveCount(0);
      const after = await page
        .locator(`.messages .message[data-seq="${anchor.seq}"]`)
        .evaluate((el) => el.getBoundingClientRect().top);
      expect(Math.abs(after - anchor.top), `row ${anchor.seq} moved`).toBeLessThanOrEqual(1);
      seen.add(anchor.seq);
      pages += 1;
    }
  });

  // 301 seeded messages: a first page of 30, then pages of 50 until nothing older is left.
  expect(pages).toBeGreaterThanOrEqual(5);
  expect(await rows.count()).toBeGreaterThanOrEqual(300);
  await expect(page.locator('.messages .message').first()).toHaveAttribute('data-seq', '1');
  // Rows are in order and none is shown twice.
  const seqs = await rows.evaluateAll((els) => els.map((el) => Number((el as HTMLElement).dataset.seq)));
  expect(seqs).toEqual([...seqs].sort((a, b) => a - b));
  expect(new Set(seqs).size).toBe(seqs.length);

  await test.step('the jump button brings the newest message back', async () => {
    await page.locator('.scroll-fab').click();
    await expect
      .poll(() => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight))
      .toBeLessThan(2);
    await expect(page.locator('.scroll-fab')).toHaveCount(0);
  });
});
