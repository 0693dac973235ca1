// A channel of 10,000 messages: scrolled to the top and back down, the rows on screen never
// jump, the oldest message is reached, and only the rows near the view are ever drawn.
import { account, openAs, openChannel } from './support/chat';
import { standInHistory } from './support/history';
import { expect, test } from './support/service';

const TOTAL = 10_000;

// Rows of different heights: every fifth message runs over several lines.
function record(seq: number) {
  const long = seq % 5 === 0 ? ' — and a longer thought that wraps over more than one line of the timeline'.repeat(3) : '';
  return {
    seq,
    channel_id: 'general',
    sender_id: seq % 3 === 0 ? 'user_bob' : 'user_alice',
    sender_name: seq % 3 === 0 ? 'Bob' : 'Alice',
    content: `message ${seq}${long}`,
    // Far enough apart that no row is drawn as a continuation of the one before it.
    timestamp: 1_765_000_000 + seq * 200,
  };
}

// Older pages of 2,000, so the journey reaches the top quickly.
const history = standInHistory(TOTAL, 2_000, record);

interface Walk {
  /** Largest move of a row on screen beyond the scroll that moved it, in pixels. */
  worstJump: number;
  mostRows: number;
  firstSeq: number;
}

test('a 10,000-message channel scrolls to the top without a row jumping, and back', async ({ browser, service }) => {
  // Hundreds of windows are drawn on the way; a loaded machine takes its time over them.
  test.setTimeout(240_000);
  const page = await openAs(browser, service, account(service, 'Carol'));
  await page.route(/\/api\/v1\/channels\/general\/messages/, history.route);
  // A tall view, so the walk takes fewer steps.
  await page.setViewportSize({ width: 1200, height: 1800 });
  await openChannel(page, 'general');
  const timeline = page.locator('.messages');
  await expect(page.locator('.messages .message').last()).toHaveAttribute('data-seq', String(TOTAL));

  // Strides of twenty views, each followed by a checked step of most of a view: a row on screen
  // must move by exactly the step, and must not move at all while an older page goes in.
  const walk = (direction: -1 | 1) =>
    timeline.evaluate(async (el, direction): Promise<Walk> => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const out = { worstJump: 0, mostRows: 0, firstSeq: Infinity };
      // The row near the edge the content moves away from, so it stays on screen.
      const watched = () => {
        const box = el.getBoundingClientRect();
        const at = direction < 0 ? box.top + box.height * 0.1 : box.bottom - box.height * 0.1;
        const row = [...el.querySelectorAll<HTMLElement>('.message')].find((m) => m.getBoundingClientRect().bottom > at);
        if (!row) throw new Error('no row on screen');
        return { seq: row.dataset.seq, top: row.getBoundingClientRect().top };
      };
      const moveOf = (row: { seq?: string; top: number }, expected: number) => {
        const now = el.querySelector<HTMLElement>(`.message[data-seq="${row.seq}"]`);
        if (!now) throw new Error(`row ${row.seq} left the view`);
        out.worstJump = Math.max(out.worstJump, Math.abs(now.getBoundingClientRect().top - expected));
      };
      const clamp = (top: number) => Math.min(el.scrollHeight - el.clientHeight, Math.max(0, top));
      const note = () => {
        const seqs = [...el.querySelectorAll<HTMLElement>('.message')].map((m) => Number(m.dataset.seq));
        out.mostRows = Math.max(out.mostRows, seqs.length);
        out.firstSeq = Math.min(out.firstSeq, ...seqs);
      };
      for (let strides = 0; strides < 2000; strides++) {
        if (el.querySelector('.loading-more')) {
          const row = watched();
          while (el.querySelector('.loading-more')) await frame();
          await frame();
          moveOf(row, row.top);
        }
        const row = watched();
        const from = el.scrollTop;
        const moved = clamp(from + direction * el.clientHeight * 0.7) - from;
        el.scrollTop = from + moved;
        await frame();
        moveOf(row, row.top - moved);
        note();
        const atEnd = direction < 0 ? el.scrollTop === 0 : el.scrollHeight - el.scrollTop - el.clientHeight < 1;
        if (atEnd && moved === 0 && !el.querySelector('.loading-more')) return out;
        el.scrollTop = clamp(el.scrollTop + direction * el.clientHeight * 20);
        await frame();
        note();
      }
      throw new Error('the walk did not reach the end');
    }, direction);

  await test.step('up to the oldest message, every page going in above without a jump', async () => {
    const up = await walk(-1);
    expect(up.worstJump).toBeLessThanOrEqual(1);
    expect(up.firstSeq).toBe(1);
    expect(up.mostRows).toBeLessThan(100);
    await expect(page.locator('.messages .message').first()).toHaveAttribute('data-seq', '1');
  });

  await test.step('and back down to the newest with the jump button', async () => {
    await page.locator('.scroll-fab').click();
    await expect(page.locator(`.messages .message[data-seq="${TOTAL}"]`)).toBeInViewport();
    await expect
      .poll(() => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight))
      .toBeLessThan(2);
    await expect(page.locator('.scroll-fab')).toHaveCount(0);
    expect(await page.locator('.messages .message').count()).toBeLessThan(100);
  });
});
