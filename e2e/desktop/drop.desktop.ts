// Files dropped on the shell's window reach the page, which uploads them; the window stays on
// the page instead of opening the file.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { storedUploads } from '../support/media';
import { startService, type RunningService } from '../support/service';
import {
  closeWindow,
  meanBrightness,
  windowPosition,
  screenshot,
  endpointPort,
  requiredEnv,
  startDisplay,
  startShell,
  tryRun,
  waitForWindow,
  type Display,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');
const dragSourceBin = requiredEnv('TINDREL_DRAG_SOURCE_BIN');
const PORT = endpointPort();

let display: Display;
let service: RunningService | undefined;

test.beforeEach(async () => {
  display = await startDisplay();
});
test.afterEach(async () => {
  await service?.dispose();
  service = undefined;
  await display.stop();
});

/** Stores the key where the shell keeps it, so the page logs in by itself at start. */
function storeKey(key: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(
      'secret-tool',
      ['store', '--label=td_apikey', 'xdg:schema', 'cloud.tindrel.desktop', 'name', 'td_apikey'],
      { stdio: ['pipe', 'ignore', 'inherit'] },
    );
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool ended with ${code}`))));
    child.stdin.end(key);
  });
}

async function online(asSeenBy: string, userId: string): Promise<boolean | undefined> {
  const res = await fetch(`http://127.0.0.1:${PORT}/api/v1/users`, { headers: { 'X-API-Key': asSeenBy } });
  if (!res.ok) return undefined;
  const body = (await res.json()) as { users?: Array<{ id: string; online?: boolean }> };
  return body.users?.find((u) => u.id === userId)?.online;
}

function xdotool(...args: string[]): Promise<string | null> {
  return tryRun('xdotool', args, display.env);
}

test('a file dropped on the window is uploaded by the page', async () => {
  service = await startService({ args: ['--port', String(PORT)] });
  const [alice, bob] = service.accounts;
  await storeKey(bob.key);

  const shell = startShell(shellBin, display.env);
  const window = await waitForWindow(display, 'Tindrel');
  await test.step('Bob is logged in from the keyring and the page is drawn', async () => {
    await expect.poll(() => online(alice.key, bob.id)).toBe(true);
    const shot = test.info().outputPath('window.png');
    await expect
      .poll(async () => {
        const at = await windowPosition(display, window);
        await screenshot(display, shot);
        // A blank web view is white; the page is dark.
        return meanBrightness(shot, { x: at.x + 300, y: at.y + 200, width: 600, height: 400 });
      })
      .toBeLessThan(80);
  });

  // A file with content of its own, offered by a window beside the shell's.
  const folder = mkdtempSync(path.join(tmpdir(), 'tindrel-drop-'));
  // Quotes and letters beyond ASCII in the name travel to the page as well.
  const file = path.join(folder, 'meeting "notes" – ü.txt');
  const content = `notes ${Date.now()}\n`;
  writeFileSync(file, content);
  const source = startShell(dragSourceBin, display.env, [file]);
  const sourceWindow = await waitForWindow(display, 'Drag source');
  await xdotool('windowmove', sourceWindow, '1300', '900');
  const at = await windowPosition(display, window);
  // The middle of the timeline.
  const target = { x: at.x + 700, y: at.y + 400 };

  const uploadedContents = () =>
    storedUploads(service!).map((name) => readFileSync(path.join(service!.dataDir, 'uploads', name), 'utf8'));

  await test.step('the file carried onto the chat view is stored by the service', async () => {
    // The chat view may still be laying out when Bob shows as online: drag until it takes.
    await expect(async () => {
      await xdotool('mousemove', '1400', '1000');
      await xdotool('mousedown', '1');
      for (const [x, y] of [
        [1390, 990],
        [1370, 970],
        [1200, 800],
        [target.x + 200, target.y + 200],
        [target.x + 20, target.y + 20],
        // Small moves over the target give the web view time to answer that it takes the drop.
        ...Array.from({ length: 12 }, (_, i) => [target.x + (i % 3), target.y + (i % 2)]),
      ]) {
        await xdotool('mousemove', String(x), String(y));
      }
      await xdotool('mouseup', '1');
      await expect.poll(uploadedContents, { timeout: 5_000 }).toContain(content);
    }).toPass({ timeout: 15_000 });
    expect(uploadedContents()).toEqual([content]);
  });

  await test.step('the window still shows the chat, logged in', async () => {
    expect(await online(alice.key, bob.id)).toBe(true);
    expect(shell.output()).not.toContain('file://');
    await closeWindow(display, 'Drag source');
    await source.exited;
    await closeWindow(display, 'Tindrel');
    expect(await shell.exited).toBe(0);
  });
});
