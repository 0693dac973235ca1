// Helpers for desktop tests: a virtual display with a window manager, the shell as a child
// process with its output captured, and the X tools that look at its window.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { promisify } from 'node:util';
import { expect } from '@playwright/test';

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
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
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
    const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    children.unshift(wm);
    await expect.poll(async () => (await tryRun('wmctrl', ['-m'], env)) !== null).toBe(true);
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

// A value the shell stored in the keyring under its schema, or null.
export async function keyringLookup(name: string): Promise<string | null> {
  const out = await tryRun('secret-tool', ['lookup', 'xdg:schema', 'cloud.tindrel.desktop', 'name', name], process.env);
  return out === null || out === '' ? null : out;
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
