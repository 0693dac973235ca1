// The timeline follows what happens around it: a tall window pages back by itself, a reply
// loaded from history quotes its far older answer, rows that grow at the end keep the newest
// message above the composer, and "Today" becomes "Yesterday" at midnight.
import type { Locator, Page, Route } from '@playwright/test';
import { account, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

// A stand-in history of 45 messages for #general: a first page of 30, then one older page. Its
// numbers lie above the service's own, so joining the channel replays nothing after them.
const FIRST = 100_001;
const TOTAL = 45;
const LAST = FIRST + TOTAL - 1;
const NOW_S = Math.floor(Date.now() / 1000);

function record(seq: number) {
  return {
    seq: FIRST - 1 + seq,
    channel_id: 'general',
    // Alternating senders, so every row has its header and a first page is ~30 full rows.
    sender_id: seq % 2 ? 'user_bob' : 'user_alice',
    sender_name: seq % 2 ? 'Bob' : 'Alice',
    content: seq === TOTAL ? 'Back to the very first question' : `history ${seq}`,
    timestamp: NOW_S - 86_400 * 3 + seq * 60,
    ...(seq === TOTAL ? { reply_to: FIRST + 2 } : {}),
  };
}

async function history(route: Route): Promise<void> {
  const url = new URL(route.request().url());
  const before = Number(url.searchParams.get('cursor') ?? TOTAL + 1);
  const from = Math.max(1, before - (url.searchParams.has('cursor') ? 20 : 30));
  const messages = [];
  for (let s = before - 1; s >= from; s--) messages.push(record(s));
  await route.fulfill({ json: { messages, next_cursor: String(from), has_more: from > 1 } });
}

/** How far the bottom of the newest row sits below the bottom of the visible timeline. */
function lastRowOverhang(page: Page): Promise<number> {
  return page.locator('.messages').evaluate((el) => {
    const rows = el.querySelectorAll('.message');
    const last = rows[rows.length - 1];
    return last ? last.getBoundingClientRect().bottom - el.getBoundingClientRect().bottom : Infinity;
  });
}

function distanceFromEnd(timeline: Locator): Promise<number> {
  return timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
}

/** Today at the given local time, as the page's clock reads it. */
function todayAt(hours: number, minutes: number, seconds = 0): number {
  const d = new Date();
  d.setHours(hours, minutes, seconds, 0);
  return d.getTime();
}

test('a tall window pages back, a reply quotes its far older answer, the end stays in view as rows grow, and midnight relabels the day', async ({
  browser,
  service,
}) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  // Carol's page runs on its own clock, set to late this evening, and sees the stand-in #general.
  const older: string[] = [];
  const carol = await openAs(browser, service, account(service, 'Carol'), async (context) => {
    await context.clock.install({ time: todayAt(23, 20) });
    await context.route(/\/api\/v1\/channels\/general\/messages/, history);
    context.on('request', (r) => {
      if (r.url().includes('/channels/general/messages') && r.url().includes('cursor=')) older.push(r.url());
    });
  });
  const timeline = carol.locator('.messages');

  await test.step('a window taller than the first page loads older pages until the oldest message', async () => {
    await carol.setViewportSize({ width: 1200, height: 2600 });
    await openChannel(bob, 'random');
    await openChannel(carol, 'random');
    older.length = 0;
    await openChannel(carol, 'general');
    // No scrolling: nothing but the view being too tall asks for the older page, which is the last.
    await expect.poll(() => older.length).toBe(1);
    await expect(carol.locator(`.messages .message[data-seq="${LAST}"]`)).toBeInViewport();
    await timeline.evaluate((el) => (el.scrollTop = 0));
    await expect(carol.locator(`.messages .message[data-seq="${FIRST}"]`)).toBeInViewport();
    expect(older).toHaveLength(1);
  });

  await test.step('in a short window, a reply from history quotes its far older answer, undrawn above', async () => {
    await carol.setViewportSize({ width: 1200, height: 800 });
    await carol.locator('.scroll-fab').click();
    await expect.poll(() => distanceFromEnd(timeline)).toBeLessThan(2);
    // Far above the view, the answered row is not even drawn; the quote comes from the records.
    await expect(carol.locator(`.messages .message[data-seq="${FIRST + 2}"]`)).toHaveCount(0);
    const reply = rowsWithText(carol, 'Back to the very first question');
    await expect(reply.locator('.reply-preview .reply-author')).toHaveText('Bob');
    await expect(reply.locator('.reply-preview .reply-text')).toHaveText('history 3');
  });

  await test.step('while reactions arrive on the newest rows, the newest stays fully above the composer', async () => {
    await openChannel(bob, 'random');
    await openChannel(carol, 'random');
    for (const text of ['Lunch?', 'Pizza or ramen', 'Vote with an emoji']) await send(carol, text);
    await expect(rowsWithText(bob, 'Vote with an emoji')).toHaveCount(1);
    await expect.poll(() => distanceFromEnd(timeline)).toBeLessThan(2);
    for (const [text, emoji] of [
      ['Vote with an emoji', '👍'],
      ['Vote with an emoji', '🎉'],
      ['Pizza or ramen', '❤️'],
      ['Vote with an emoji', '😂'],
    ]) {
      const row = rowsWithText(bob, text);
      await row.hover();
      await row.getByRole('button', { name: 'React' }).click();
      await row.locator('.emoji-picker').getByRole('button', { name: emoji }).click();
      await expect(rowsWithText(carol, text).locator('.reaction-pill', { hasText: emoji })).toHaveCount(1);
      await expect.poll(() => lastRowOverhang(carol)).toBeLessThanOrEqual(1);
      await expect.poll(() => distanceFromEnd(timeline)).toBeLessThan(2);
    }
    await expect(carol.locator('.scroll-fab')).toHaveCount(0);
  });

  await test.step('at midnight, rows drawn during the day say "Yesterday"', async () => {
    const today = carol.locator('.messages .date-separator', { hasText: /^Today$/ });
    await carol.clock.pauseAt(todayAt(23, 59, 50));
    await expect(today).toHaveCount(1);
    await carol.clock.fastForward('01:00');
    await carol.clock.resume();
    await expect(today).toHaveCount(0);
    await expect(carol.locator('.messages .date-separator').last()).toHaveText('Yesterday');
  });
});
