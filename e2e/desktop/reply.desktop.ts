// In the real shell: a right click on a message opens its menu, Reply is chosen from it, and the
// answer typed next reaches the service as a reply to that message.
import { spawnSync } from 'node:child_process';
import {
  closeShell,
  endpointPort,
  launchLoggedIn,
  postAs,
  screenshot,
  test,
  expect,
  tryRun,
  waitForOpenChannel,
  type Display,
} from './harness';

const PORT = endpointPort();
const api = `http://127.0.0.1:${PORT}/api/v1`;
// In window coordinates: a point on the text of the newest (tall) message, and where the menu
// that a right click there opens has its "Reply" entry (the menu is placed from the pointer).
const ROW = { x: 450, y: 640 };
const REPLY = { x: 510, y: 472 };

async function get(key: string, path: string): Promise<Record<string, unknown> | undefined> {
  const res = await fetch(api + path, { headers: { 'X-API-Key': key } });
  return res.ok ? ((await res.json()) as Record<string, unknown>) : undefined;
}

/** How many pixels of the screen differ from an earlier screenshot (ImageMagick's count). */
async function changedPixels(display: Display, before: string, name: string): Promise<number> {
  const after = test.info().outputPath(name);
  await screenshot(display, after);
  const out = spawnSync('compare', ['-metric', 'AE', '-fuzz', '5%', before, after, 'null:'], { encoding: 'utf8' });
  return Number(out.stderr.trim().split(/\s/)[0]) || 0;
}

test('right click on a message, Reply, type and Enter: the service holds a reply to it', async ({
  display,
  service,
}) => {
  const [alice, bob] = service.accounts;
  const { shell, window } = await launchLoggedIn(display, service, bob);

  let parentSeq = 0;
  await test.step('Alice posts a tall message, the newest of "general", just above the composer', async () => {
    const lines = Array.from({ length: 12 }, (_, i) => `Point ${i + 1} of the plan`).join('\n');
    await postAs(alice.key, 'general', lines);
    await expect
      .poll(async () => {
        const page = (await get(alice.key, '/channels/general/messages?limit=1')) as { messages?: { seq: number; content: string }[] };
        const last = page?.messages?.[0];
        parentSeq = last?.content.startsWith('Point 1') ? last.seq : 0;
        return parentSeq;
      })
      .toBeGreaterThan(0);
  });

  await test.step('Bob right-clicks it, clicks Reply in its menu and sends his answer', async () => {
    const xdo = async (...args: string[]) => expect(await tryRun('xdotool', args, display.env)).not.toBeNull();
    await xdo('windowactivate', '--sync', window);
    await xdo('mousemove', '--window', window, String(ROW.x), String(ROW.y));
    // The window offers the test nothing to read: each step waits until the screen shows its
    // effect (the first paints under a virtual display come late).
    // The chat view is painted once the row of the open channel, "general", is lit.
    await waitForOpenChannel(display, window, 'general', 'chat.png');
    const still = test.info().outputPath('still.png');
    await expect
      .poll(async () => {
        await screenshot(display, still);
        return changedPixels(display, still, 'still-again.png');
      })
      .toBeLessThan(200);
    await expect(async () => {
      await xdo('mousemove', '--window', window, String(ROW.x), String(ROW.y), 'click', '3');
      expect(await changedPixels(display, still, 'menu.png')).toBeGreaterThan(2000);
    }).toPass();
    const menu = test.info().outputPath('menu.png');
    await xdo('mousemove', '--window', window, String(REPLY.x), String(REPLY.y), 'click', '1');
    // The menu closes and the reply bar shows above the composer.
    await expect.poll(() => changedPixels(display, menu, 'replying.png')).toBeGreaterThan(2000);
    await xdo('type', '--delay', '20', 'On it');
    await xdo('key', 'Return');
    await expect
      .poll(async () => {
        const thread = (await get(alice.key, `/threads/general/${parentSeq}`)) as
          | { replies?: { content: string; sender_id: string; reply_to: number }[] }
          | undefined;
        return thread?.replies?.map((r) => [r.content, r.sender_id, r.reply_to]) ?? [];
      })
      .toEqual([['On it', bob.id, parentSeq]]);
  });

  await closeShell(display, shell);
});
