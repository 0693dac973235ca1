// The real shell under a virtual display: its one window, the embedded page, the tray icon,
// closing.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import {
  closeShell,
  requiredEnv,
  startShell,
  test,
  expect,
  tryRun,
  waitForDarkPage,
  meanBrightness,
  screenshot,
  waitForWindow,
  windowPosition,
  windowSize,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');
// Built beside the bridge probe.
const watcherBin = path.join(path.dirname(requiredEnv('TINDREL_PROBE_BIN')), 'tindrel-tray-watcher');

interface TrayItem {
  properties: Record<string, string>;
  menu_entries?: number;
}

let watcher: ChildProcess | undefined;
test.afterEach(() => {
  watcher?.kill('SIGTERM');
});

test('opens one window with the embedded page and ends with 0 when closed', async ({ display }) => {
  const info = test.info();
  // A panel's status-icon watcher on the session bus, as a desktop runs one; its whole lines.
  watcher = spawn(watcherBin, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  let printed = '';
  watcher.stdout?.setEncoding('utf8');
  watcher.stdout?.on('data', (chunk: string) => (printed += chunk));
  const lines = () => printed.split('\n').slice(0, -1);
  await expect.poll(() => lines()[0]).toBe('ready');
  // Neither arguments nor the environment are read: these must change nothing (the load log
  // is a test variant's, not this program's).
  const loadLog = info.outputPath('loads.log');
  const shell = startShell(shellBin, { ...display.env, TINDREL_LOAD_LOG: loadLog }, [
    '--help',
    'tindrel://elsewhere/',
  ]);

  await test.step('the window "Tindrel" maps at 1200 x 800', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    expect(await windowSize(display, id)).toEqual({ width: 1200, height: 800 });
  });

  await test.step('the dark page is drawn inside it', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    const shot = await waitForDarkPage(display, id, { x: 100, y: 100, width: 1000, height: 600 }, 'window.png');
    await info.attach('window', { path: shot, contentType: 'image/png' });
  });

  await test.step('a right click on the page opens no browsing menu; one on a link still opens its menu', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    const at = await windowPosition(display, id);
    const xdo = (...args: string[]) => tryRun('xdotool', args, display.env);
    // A menu opens below and right of the pointer, light on the dark page.
    const lit = async (x: number, y: number, name: string) => {
      const shot = info.outputPath(name);
      await screenshot(display, shot);
      return meanBrightness(shot, { x: at.x + x + 10, y: at.y + y + 10, width: 60, height: 30 });
    };
    // The card's "GitHub" link sits under its API-key button, left of the window's middle.
    const link = { x: 556, y: 575 };
    await xdo('mousemove', '--window', id, String(link.x), String(link.y), 'click', '3');
    await expect.poll(() => lit(link.x, link.y, 'link-menu.png')).toBeGreaterThan(120);
    await xdo('key', 'Escape');
    await expect.poll(() => lit(link.x, link.y, 'link-menu-closed.png')).toBeLessThan(80);

    const blank = { x: 120, y: 120 };
    await xdo('mousemove', '--window', id, String(blank.x), String(blank.y), 'click', '3');
    await new Promise((done) => setTimeout(done, 1500));
    expect(await lit(blank.x, blank.y, 'blank.png')).toBeLessThan(80);
    await xdo('key', 'Escape');
  });

  await test.step('it cannot be made smaller than 800 x 600', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    await tryRun('xdotool', ['windowsize', id, '300', '200'], display.env);
    await expect.poll(async () => windowSize(display, id)).toEqual({ width: 800, height: 600 });
  });

  await test.step('one tray icon shows the application image, with no tooltip and no menu entries', async () => {
    await expect.poll(() => lines().length).toBe(2);
    const item = JSON.parse(lines()[1]) as TrayItem;
    expect(item.properties.Status).toBe('Active');
    expect(existsSync(item.properties.IconName)).toBe(true);
    expect(item.properties).not.toHaveProperty('ToolTip');
    expect(item.menu_entries).toBe(0);
  });

  await test.step('closing it ends the process with status 0, with no warning on its way out', async () => {
    await closeShell(display, shell);
    expect(shell.output()).not.toMatch(/\(tindrel:\d+\): [\w-]+-(WARNING|CRITICAL)/);
    expect(lines()).toHaveLength(2);
    expect(existsSync(loadLog)).toBe(false);
  });
});
