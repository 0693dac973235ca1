// Helpers for desktop tests: a virtual display with a window manager, the shell as a child
// process with its output captured, and the X tools that look at its window.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { promisify } from 'node:util';
import { test as base, expect } from '@playwright/test';
import { startService, type DemoAccount, type RunningService } from '../support/service';

const run = promisify(execFile);

export interface Display {
  name: string;
  env: NodeJS.ProcessEnv;
  stop: () => Promise<void>;
}

function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', () => resolve());
    child.kill('SIGTERM');
  });
}

// Xvfb picks a free display number itself and writes it to the descriptor we hand it.
export async function startDisplay(withWindowManager = true): Promise<Display> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    // Its warnings are not read: a pipe nobody drains would stop the server once it filled.
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    const fd3 = xvfb.stdio[3] as NodeJS.ReadableStream;
    fd3.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const name = `:${number}`;
  const env = { ...process.env, DISPLAY: name, GTK_OVERLAY_SCROLLING: '0' };
  const children: ChildProcess[] = [xvfb];
  if (withWindowManager) {
    const startWm = () => spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    children.unshift(startWm());
    // A window manager that ended before it took the display (seen under heavy load) is
    // started again.
    await expect
      .poll(async () => {
        if (children[0].exitCode !== null || children[0].signalCode !== null) children[0] = startWm();
        return (await tryRun('wmctrl', ['-m'], env)) !== null;
      })
      .toBe(true);
  }
  return {
    name,
    env,
    stop: async () => {
      for (const child of children) await stopProcess(child);
    },
  };
}

export async function tryRun(
  program: string,
  args: string[],
  env: NodeJS.ProcessEnv,
): Promise<string | null> {
  try {
    const { stdout } = await run(program, args, { env });
    return stdout;
  } catch {
    return null;
  }
}

export interface Shell {
  process: ChildProcess;
  output: () => string;
  exited: Promise<number | null>;
}

// Starts an executable of the shell and keeps everything it writes.
export function startShell(bin: string, env: NodeJS.ProcessEnv, args: string[] = []): Shell {
  const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout?.on('data', (c: Buffer) => (output += c.toString()));
  child.stderr?.on('data', (c: Buffer) => (output += c.toString()));
  const exited = new Promise<number | null>((resolve) => child.once('exit', (code) => resolve(code)));
  return { process: child, output: () => output, exited };
}

// The visible top-level window with exactly this title.
export async function waitForWindow(display: Display, title: string): Promise<string> {
  let id = '';
  await expect
    .poll(async () => {
      const found = await tryRun('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], display.env);
      id = found?.trim().split('\n')[0] ?? '';
      return id;
    })
    .not.toBe('');
  return id;
}

export async function windowSize(display: Display, id: string): Promise<{ width: number; height: number }> {
  const info = (await tryRun('xwininfo', ['-id', id], display.env)) ?? '';
  const width = Number(/Width: (\d+)/.exec(info)?.[1] ?? NaN);
  const height = Number(/Height: (\d+)/.exec(info)?.[1] ?? NaN);
  return { width, height };
}

export async function screenshot(display: Display, path: string): Promise<void> {
  await run('import', ['-window', 'root', path], { env: display.env });
}

// Mean brightness (0..255) of a rectangle of a screenshot.
export async function meanBrightness(
  path: string,
  rect: { x: number; y: number; width: number; height: number },
): Promise<number> {
  const { stdout } = await run('convert', [
    path,
    '-crop',
    `${rect.width}x${rect.height}+${rect.x}+${rect.y}`,
    '-colorspace',
    'Gray',
    '-format',
    '%[fx:255*mean]',
    'info:',
  ]);
  return Number(stdout);
}

export async function windowPosition(display: Display, id: string): Promise<{ x: number; y: number }> {
  const info = (await tryRun('xwininfo', ['-id', id], display.env)) ?? '';
  const x = Number(/Absolute upper-left X: +(-?\d+)/.exec(info)?.[1] ?? NaN);
  const y = Number(/Absolute upper-left Y: +(-?\d+)/.exec(info)?.[1] ?? NaN);
  return { x, y };
}

export async function closeWindow(display: Display, title: string): Promise<void> {
  await run('wmctrl', ['-c', title], { env: display.env });
}

const KEYRING_ENTRY = ['xdg:schema', 'cloud.tindrel.desktop', 'name'];

// A value the shell stored in the keyring under its schema, or null.
export async function keyringLookup(name: string): Promise<string | null> {
  const out = await tryRun('secret-tool', ['lookup', ...KEYRING_ENTRY, name], process.env);
  return out === null || out === '' ? null : out;
}

/** Stores the key where the shell keeps it, as after an earlier session. */
export function storeKey(key: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn('secret-tool', ['store', '--label=Tindrel td_apikey', ...KEYRING_ENTRY, 'td_apikey'], {
      stdio: ['pipe', 'ignore', 'inherit'],
    });
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool ended with ${code}`))));
    child.stdin.end(key);
  });
}

export function clearKey(): Promise<string | null> {
  return tryRun('secret-tool', ['clear', ...KEYRING_ENTRY, 'td_apikey'], process.env);
}

export function requiredEnv(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run through CTest)`);
  return value;
}

/** The port of the service endpoint compiled into the shell under test. */
export function endpointPort(): number {
  return Number(process.env.TINDREL_ENDPOINT_PORT ?? 8787);
}

/** Whether the service counts `userId` as online, as `asSeenBy`'s key sees the directory. */
export async function online(asSeenBy: string, userId: string): Promise<boolean | undefined> {
  const res = await fetch(`http://127.0.0.1:${endpointPort()}/api/v1/users`, { headers: { 'X-API-Key': asSeenBy } });
  if (!res.ok) return undefined;
  const body = (await res.json()) as unknown;
  const users = (Array.isArray(body) ? body : ((body as { users?: unknown[] }).users ?? [])) as {
    id: string;
    online?: boolean;
  }[];
  return users.find((u) => u.id === userId)?.online;
}

/** A message from `key`'s account in `channel`, posted by the service within a second. */
export async function postAs(key: string, channel: string, content: string): Promise<void> {
  const res = await fetch(`http://127.0.0.1:${endpointPort()}/api/v1/scheduled`, {
    method: 'POST',
    headers: { 'X-API-Key': key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ channel_id: channel, content, send_at: Math.floor(Date.now() / 1000) }),
  });
  expect(res.status).toBe(201);
}

type Rect = { x: number; y: number; width: number; height: number };

/**
 * Waits until a rectangle of the window (in window coordinates) is dark: a blank web view is
 * white, the page is dark. Returns the last screenshot.
 */
export async function waitForDarkPage(
  display: Display,
  window: string,
  rect: Rect,
  name: string,
  below = 80,
): Promise<string> {
  const shot = test.info().outputPath(name);
  await expect
    .poll(async () => {
      const at = await windowPosition(display, window);
      await screenshot(display, shot);
      return meanBrightness(shot, { ...rect, x: at.x + rect.x, y: at.y + rect.y });
    })
    .toBeLessThan(below);
  return shot;
}

// Rows of the channel list in window coordinates: "general" first, "random" below it.
const CHANNEL_ROW = { x: 12, width: 230, height: 24 };
const CHANNEL_ROW_Y = { general: 180, random: 212 };
type Channel = keyof typeof CHANNEL_ROW_Y;

/** Brightness of the "general" and "random" rows: the open channel's row is lit. */
export async function channelRows(display: Display, window: string, name: string): Promise<Record<Channel, number>> {
  const at = await windowPosition(display, window);
  const shot = test.info().outputPath(name);
  await screenshot(display, shot);
  const row = (y: number) => meanBrightness(shot, { ...CHANNEL_ROW, x: at.x + CHANNEL_ROW.x, y: at.y + y });
  return { general: await row(CHANNEL_ROW_Y.general), random: await row(CHANNEL_ROW_Y.random) };
}

/** Waits until the chat view is painted with `channel` open (its row lit, the other not). */
export async function waitForOpenChannel(
  display: Display,
  window: string,
  channel: Channel,
  name: string,
  timeout?: number,
): Promise<void> {
  const other: Channel = channel === 'general' ? 'random' : 'general';
  await expect
    .poll(async () => {
      const rows = await channelRows(display, window, name);
      return rows[channel] - rows[other];
    }, { timeout })
    .toBeGreaterThan(5);
}

export function shellBin(): string {
  return requiredEnv('TINDREL_SHELL_BIN');
}

/**
 * Starts the shell with `who`'s key in the keyring, so the page logs in by itself, and waits
 * until the service sees them online (as its first account, the admin, sees the directory).
 */
export async function launchLoggedIn(
  display: Display,
  service: RunningService,
  who: DemoAccount,
): Promise<{ shell: Shell; window: string }> {
  await storeKey(who.key);
  const shell = startShell(shellBin(), display.env);
  const window = await waitForWindow(display, 'Tindrel');
  await expect.poll(() => online(service.accounts[0].key, who.id)).toBe(true);
  return { shell, window };
}

/** Closes the shell's window the way a user does; the process must end with 0. */
export async function closeShell(display: Display, shell: Shell): Promise<void> {
  await closeWindow(display, 'Tindrel');
  expect(await shell.exited).toBe(0);
}

/**
 * Desktop tests: `display` is a fresh virtual display with a window manager; `service` the
 * seeded local service on the port compiled into the shell. Both end with the test.
 */
export const test = base.extend<{ display: Display; service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  display: async ({}, use) => {
    const display = await startDisplay();
    await use(display);
    await display.stop();
  },
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService({ args: ['--port', String(endpointPort())] });
    await use(service);
    await service.dispose();
  },
});

export { expect };
