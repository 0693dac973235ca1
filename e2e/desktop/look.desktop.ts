// The page as the shell's own engine draws it, logged in against the real service: emoji in
// colour, misspelt words underlined in the composer, and the timeline's 6 px scrollbar.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { speakerFor } from '../support/speaker';
import { colourfulShare, pixelsNear, rgbPixels, type Rect } from '../support/pixels';
import { closeShell, launchLoggedIn, screenshot, test, expect, tryRun, windowPosition } from './harness';

const run = promisify(execFile);
// The chat layout at the window's 1200 x 800: the sidebar's width, the composer's height.
const SIDEBAR = 260;
const COMPOSER = 85;

// Red pixels (a spelling underline) in a region.
async function redPixels(path: string, rect: Rect): Promise<number> {
  const { data } = await rgbPixels(path, rect);
  let red = 0;
  // The underline is thin and dotted, so its pixels are blended with the background.
  for (let i = 0; i < data.length; i += 3) {
    if (data[i] > 120 && data[i] - data[i + 1] > 60 && data[i] - data[i + 2] > 60) red++;
  }
  return red;
}

test('the shell draws colour emoji, underlines misspellings and thin scrollbars', async ({ display, service }) => {
  const [, bob, carol] = service.accounts;
  // Carol is logged in from the keyring, as after an earlier session.
  const { shell, window: id } = await launchLoggedIn(display, service, carol);
  const at = await windowPosition(display, id);
  const bottom = at.y + 800;
  const shot = test.info().outputPath('window.png');
  const take = async () => {
    await screenshot(display, shot);
    return shot;
  };

  await test.step('emoji in messages and on the composer are in colour', async () => {
    // Rows of emoji alone from one person: after the first they carry no name or avatar, so
    // the strip above the composer holds nothing but emoji.
    const speaker = await speakerFor(service.url, bob.key);
    try {
      for (let i = 0; i < 5; i++) await speaker.say('general', i === 0 ? 'Coffee break' : `☕😊${'☕'.repeat(i)}`);
    } finally {
      speaker.close();
    }
    const strip = { x: at.x + SIDEBAR + 60, y: bottom - COMPOSER - 130, width: 300, height: 100 };
    await expect.poll(async () => colourfulShare(await take(), strip)).toBeGreaterThan(0.3);
    const button = { x: at.x + SIDEBAR + 58, y: bottom - 58, width: 40, height: 40 };
    expect(await colourfulShare(shot, button)).toBeGreaterThan(0.3);
    await test.info().attach('emoji', { path: shot, contentType: 'image/png' });
  });

  await test.step('the timeline scrollbar is 6 px wide', async () => {
    const edge = { x: at.x + 1200 - 20, y: at.y + 60, width: 20, height: 800 - 60 - COMPOSER };
    const thumb = await pixelsNear(shot, edge, [51, 51, 51], 3);
    expect(thumb.count).toBeGreaterThan(0);
    expect(thumb.widestRun).toBe(6);
  });

  await test.step('a misspelt word in the composer gets the spelling underline', async () => {
    const input = { x: at.x + SIDEBAR + 110, y: bottom - COMPOSER + 5, width: 600, height: COMPOSER - 10 };
    expect(await redPixels(await take(), input)).toBe(0);
    // On a busy machine the first click can come before the composer takes keys; the words
    // are typed again (after the first try's) when no underline shows.
    await expect(async () => {
      await run('xdotool', ['mousemove', String(input.x + 200), String(bottom - 40), 'click', '1'], { env: display.env });
      await tryRun('xdotool', ['type', '--delay', '20', 'Helo wrold, this is a mistaek '], display.env);
      await expect.poll(async () => redPixels(await take(), input), { timeout: 15_000 }).toBeGreaterThan(20);
    }).toPass({ timeout: 45_000 });
    await test.info().attach('spelling', { path: shot, contentType: 'image/png' });
  });

  await closeShell(display, shell);
});
