// Messages posted while the page was cut off from the service: after the reconnect the open
// timeline holds every one of them, once and in order, even though the service replays only the
// newest. A hole too long to fetch by itself is marked by a row that loads the rest.
import type { Page } from '@playwright/test';
import { account, openAs, openChannel } from './support/chat';
import { test as base, expect, startService, type RunningService } from './support/service';
import { speakerFor } from './support/speaker';

// Hundreds of messages are posted as fast as the service takes them.
const test = base.extend<{ service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService({ args: ['--account-rate', '0', '--connection-rate', '0'] });
    await use(service);
    await service.dispose();
  },
});

/** Stands for the row that marks a hole, in what `readTimeline` reads. */
const HOLE = '[Load missing messages]';

/**
 * Every message row of the timeline, top to bottom, read by walking the windowed list from its
 * top to its end: each entry once, however many views it was drawn in.
 */
function readTimeline(page: Page): Promise<string[]> {
  return page.locator('.messages').evaluate(async (el, HOLE) => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const drawn = () => [...el.querySelectorAll<HTMLElement>('.timeline-row')];
    // The window is drawn again over a frame or two after a scroll: wait until it holds still.
    const steady = async () => {
      let last = '';
      for (let i = 0; i < 30; i++) {
        await frame();
        const now = `${el.scrollTop} ${drawn().map((r) => r.dataset.key).join()}`;
        if (now === last) return;
        last = now;
      }
    };
    const seen = new Map<string, string>();
    const note = () => {
      for (const row of drawn()) {
        const key = row.dataset.key ?? '';
        if (seen.has(key)) continue;
        // A hole's row is drawn inside the row of the message after it.
        if (row.querySelector('.missing-messages .missing-load')) seen.set(`${key} hole`, HOLE);
        seen.set(key, row.querySelector('.message .text')?.textContent ?? '');
      }
    };
    el.scrollTop = 0;
    for (let step = 0; step < 1000; step++) {
      await steady();
      note();
      if (el.scrollHeight - el.scrollTop - el.clientHeight < 1) break;
      const from = el.scrollTop;
      el.scrollTop += el.clientHeight * 0.8;
      await steady();
      if (el.scrollTop <= from) {
        // Held short of the end: the last stretch is less than a view, so the end itself shows it.
        el.parentElement?.querySelector<HTMLElement>('.scroll-fab')?.click();
        await steady();
        note();
        break;
      }
    }
    // Rows are drawn in list order, so the order of first sight is the list's.
    return [...seen.values()];
  }, HOLE);
}

/** Scrolls up from where the view is until the hole's row is drawn, and brings it into view. */
function scrollToHole(page: Page): Promise<void> {
  return page.locator('.messages').evaluate(async (el) => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    for (let step = 0; step < 1000; step++) {
      const row = el.querySelector('.missing-messages');
      if (row) {
        row.scrollIntoView({ block: 'center' });
        await frame();
        return;
      }
      if (el.scrollTop === 0) throw new Error('no row marks the hole');
      el.scrollTop -= el.clientHeight * 0.8;
      await frame();
      await frame();
    }
  });
}

const posted = (texts: string[], tag: string) => texts.filter((t) => t.startsWith(tag) || t === HOLE);
const numbered = (tag: string, n: number) => Array.from({ length: n }, (_, i) => `${tag} ${i + 1}`);

/** Cuts the page off, restarts the service, posts `n` messages as Alice, and lets the page back. */
async function outage(page: Page, service: RunningService, tag: string, n: number): Promise<void> {
  const status = page.locator('.user-info .user-status');
  await service.stop();
  await expect(status).toHaveText('Reconnecting...');
  // Offline, the page cannot come back before everything is posted.
  await page.context().setOffline(true);
  await service.restart();
  const alice = await speakerFor(service.url, account(service, 'Alice').key);
  for (const text of numbered(tag, n)) await alice.say('random', text);
  alice.close();
  await page.context().setOffline(false);
  await expect(status).toHaveText('Online', { timeout: 40_000 });
}

test('messages posted during an outage are all shown once and in order; a long hole loads on request', async ({
  browser,
  service,
}) => {
  test.setTimeout(150_000);
  const page = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(page, 'random');

  await test.step('250 posted while the service was down are all there after the reconnect', async () => {
    await outage(page, service, 'first outage', 250);
    await expect.poll(async () => posted(await readTimeline(page), 'first outage')).toEqual(numbered('first outage', 250));
  });

  await test.step('after a longer outage a row marks the hole where it is', async () => {
    await outage(page, service, 'second outage', 700);
    await expect.poll(async () => (await readTimeline(page)).includes(HOLE)).toBe(true);
    const texts = await readTimeline(page);
    const second = posted(texts, 'second outage');
    // The row comes right after the last message held, then the newest part, in order.
    const fetched = second.length - 1;
    expect(fetched).toBeLessThan(700);
    expect(second).toEqual([HOLE, ...numbered('second outage', 700).slice(700 - fetched)]);
    expect(texts.indexOf(HOLE)).toBe(texts.indexOf('first outage 250') + 1);
  });

  await test.step('its click loads the rest, and every message is there once and in order', async () => {
    await scrollToHole(page);
    const load = page.getByRole('button', { name: 'Load missing messages' });
    await expect(load).toBeInViewport();
    await page.screenshot({ path: test.info().outputPath('missing-row.png') });
    await load.click();
    await expect(load).toHaveCount(0);
    await expect.poll(async () => posted(await readTimeline(page), 'second outage')).toEqual(numbered('second outage', 700));
    expect(posted(await readTimeline(page), 'first outage')).toEqual(numbered('first outage', 250));
  });
});
