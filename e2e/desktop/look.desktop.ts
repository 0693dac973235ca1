// The page as the shell's own engine draws it, logged in against the real service: emoji in
// colour, misspelt words underlined in the composer, and the timeline's 6 px scrollbar.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { test, expect } from '@playwright/test';
import { startService, type RunningService } from '../support/service';
import { speakerFor } from '../support/speaker';
import { colourfulShare, pixelsNear, rgbPixels, type Rect } from '../support/pixels';
import {
  closeWindow,
  endpointPort,
  requiredEnv,
  screenshot,
  startDisplay,
  startShell,
  tryRun,
  waitForWindow,
  windowPosition,
  type Display,
} from './harness';

const run = promisify(execFile);
const shellBin = requiredEnv('TINDREL_SHELL_BIN');
const PORT = endpointPort();
// The chat layout at the window's 1200 x 800: the sidebar's width, the composer's height.
const SIDEBAR = 260;
const COMPOSER = 85;

let display: Display;
let service: RunningService | undefined;

test.beforeEach(async () => {
  display = await startDisplay();
});
test.afterEach(async () => {
  await service?.dispose();
  await display.stop();
});

async function online(asSeenBy: string, userId: string): Promise<boolean> {
  const res = await fetch(`http://127.0.0.1:${PORT}/api/v1/users`, { headers: { 'X-API-Key': asSeenBy } });
  if (!res.ok) return false;
  const body = (await res.json()) as { users?: { id: string; online?: boolean }[] } | { id: string; online?: boolean }[];
  const users = Array.isArray(body) ? body : (body.users ?? []);
  return users.some((u) => u.id === userId && u.online === true);
}

// Red pixels (a spelling underline) in a region.
async function redPixels(path: string, rect: Rect): Promise<number> {
  const { data } = await rgbPixels(path, rect);
  let red = 0;
  for (let i = 0; i < data.length; i += 3) if (data[i] > 180 && data[i + 1] < 90 && data[i + 2] < 90) red++;
  return red;
}

test('the shell draws colour emoji, underlines misspellings and thin scrollbars', async () => {
  service = await startService({ args: ['--port', String(PORT)] });
  const [alice, bob, carol] = service.accounts;
  // Carol is logged in from the keyring, as after an earlier session.
  const store = execFile('secret-tool', ['store', '--label', 'td_apikey', 'xdg:schema', 'cloud.tindrel.desktop', 'name', 'td_apikey']);
  store.stdin!.end(carol.key);
  await new Promise((resolve) => store.once('exit', resolve));

  const shell = startShell(shellBin, display.env);
  const id = await waitForWindow(display, 'Tindrel');
  await expect.poll(() => online(alice.key, carol.id)).toBe(true);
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
    const speaker = await speakerFor(service!.url, bob.key);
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
    await run('xdotool', ['mousemove', String(input.x + 200), String(bottom - 40), 'click', '1'], { env: display.env });
    await tryRun('xdotool', ['type', '--delay', '20', 'Helo wrold, this is a mistaek '], display.env);
    await expect.poll(async () => redPixels(await take(), input)).toBeGreaterThan(20);
    await test.info().attach('spelling', { path: shot, contentType: 'image/png' });
  });

  await closeWindow(display, 'Tindrel');
  expect(await shell.exited).toBe(0);
});
