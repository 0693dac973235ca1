// Desktop notifications inside the real shell: a message from another account while the
// window is minimised reaches the desktop's notification service with the application's name
// and icon, and a click on it brings the window back on that message's channel.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test, expect } from '@playwright/test';
import { startService, type RunningService } from '../support/service';
import {
  closeWindow,
  endpointPort,
  meanBrightness,
  requiredEnv,
  screenshot,
  startDisplay,
  startShell,
  tryRun,
  waitForWindow,
  windowPosition,
  type Display,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');
// Built beside the bridge probe.
const serverBin = path.join(path.dirname(requiredEnv('TINDREL_PROBE_BIN')), 'tindrel-notification-server');
const PORT = endpointPort();

interface NotifyCall {
  call: 'Notify';
  id: number;
  app_name: string;
  app_icon: string;
  summary: string;
  body: string;
  actions: string[];
  hints: Record<string, string>;
}

interface CloseCall {
  call: 'CloseNotification';
  id: number;
}

/** The tests' own notification service on the session bus of this run. */
class NotificationServer {
  readonly calls: Array<NotifyCall | CloseCall> = [];
  private readonly child: ChildProcess;
  private ready = false;

  constructor() {
    this.child = spawn(serverBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    let pending = '';
    this.child.stdout?.setEncoding('utf8');
    this.child.stdout?.on('data', (chunk: string) => {
      pending += chunk;
      let nl: number;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        if (line === 'ready') this.ready = true;
        else this.calls.push(JSON.parse(line) as NotifyCall | CloseCall);
      }
    });
  }

  async started(): Promise<void> {
    await expect.poll(() => this.ready).toBe(true);
  }

  notifications(): NotifyCall[] {
    return this.calls.filter((c): c is NotifyCall => c.call === 'Notify');
  }

  closed(): number[] {
    return this.calls.filter((c): c is CloseCall => c.call === 'CloseNotification').map((c) => c.id);
  }

  /** What a desktop does when the user clicks the notification's body. */
  click(id: number): void {
    this.child.stdin?.write(`invoke ${id} default\n`);
  }

  stop(): void {
    this.child.kill('SIGTERM');
  }
}

let display: Display;
let service: RunningService | undefined;
let server: NotificationServer | undefined;

test.beforeEach(async () => {
  display = await startDisplay();
});
test.afterEach(async () => {
  server?.stop();
  await service?.dispose();
  service = undefined;
  await display.stop();
});

/** A message from `key`'s account in `channel`, posted by the service within a second. */
async function postAs(key: string, channel: string, content: string): Promise<void> {
  const res = await fetch(`http://127.0.0.1:${PORT}/api/v1/scheduled`, {
    method: 'POST',
    headers: { 'X-API-Key': key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ channel_id: channel, content, send_at: Math.floor(Date.now() / 1000) }),
  });
  expect(res.status).toBe(201);
}

async function online(asSeenBy: string, userId: string): Promise<boolean | undefined> {
  const res = await fetch(`http://127.0.0.1:${PORT}/api/v1/users`, { headers: { 'X-API-Key': asSeenBy } });
  if (!res.ok) return undefined;
  const body = (await res.json()) as { users?: { id: string; online?: boolean }[] };
  return body.users?.find((u) => u.id === userId)?.online;
}

async function mapState(id: string): Promise<string> {
  const info = (await tryRun('xwininfo', ['-id', id], display.env)) ?? '';
  return /Map State: (\w+)/.exec(info)?.[1] ?? '';
}

// Rows of the channel list, in window coordinates (the rows are centred at 192 and 224 px).
const ROW = { x: 12, width: 230, height: 24 };
const GENERAL_Y = 180;
const RANDOM_Y = 212;

/** Brightness of the "general" and "random" rows: the selected one is lit. */
async function rowBrightness(windowId: string, name: string): Promise<{ general: number; random: number }> {
  const at = await windowPosition(display, windowId);
  const shot = test.info().outputPath(name);
  await screenshot(display, shot);
  const row = (y: number) => meanBrightness(shot, { x: at.x + ROW.x, y: at.y + y, width: ROW.width, height: ROW.height });
  return { general: await row(GENERAL_Y), random: await row(RANDOM_Y) };
}

function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

test('a message while minimised notifies the desktop; its click opens the window on the channel', async () => {
  // Shared machines can take a while for the first paint of the chat view.
  test.setTimeout(240_000);
  server = new NotificationServer();
  await server.started();
  service = await startService({ args: ['--port', String(PORT)] });
  const [alice, bob] = service.accounts;
  // Bob's key where the shell keeps it, so the window logs in by itself.
  const stored = spawn('secret-tool', ['store', '--label=Tindrel td_apikey', 'xdg:schema', 'cloud.tindrel.desktop', 'name', 'td_apikey']);
  stored.stdin.end(bob.key);
  await new Promise((resolve) => stored.once('exit', resolve));

  const shell = startShell(shellBin, display.env);
  const window = await waitForWindow(display, 'Tindrel');

  await test.step('Bob is logged in on his first channel, "general"', async () => {
    await expect.poll(() => online(alice.key, bob.id)).toBe(true);
    await expect.poll(async () => {
      const rows = await rowBrightness(window, 'before.png');
      return rows.general - rows.random;
    }, { timeout: 90_000 }).toBeGreaterThan(5);
  });

  let note: NotifyCall | undefined;
  await test.step('minimised, a message from Alice in "random" reaches the notification service', async () => {
    await tryRun('xdotool', ['windowminimize', window], display.env);
    await expect.poll(() => mapState(window)).toBe('IsUnMapped');
    await postAs(alice.key, 'random', 'deploy is done <b>now</b> & green');
    await expect.poll(() => server!.notifications().length).toBe(1);
    note = server!.notifications()[0];
    expect(note).toMatchObject({
      app_name: 'Tindrel',
      summary: 'Alice',
      body: 'deploy is done <b>now</b> & green',
      actions: ['default', 'Open'],
    });
    expect(note.hints['desktop-entry']).toBe("'cloud.tindrel.desktop'");
    expect(note.app_icon).toMatch(/^file:\/\/\/.+\.png$/);
    expect(existsSync(fileURLToPath(note.app_icon))).toBe(true);
  });

  await test.step('a click brings the window forward with "random" open', async () => {
    server!.click(note!.id);
    await expect.poll(() => mapState(window)).toBe('IsViewable');
    await expect.poll(async () => (await tryRun('xdotool', ['getactivewindow'], display.env))?.trim()).toBe(window);
    await expect.poll(async () => {
      const rows = await rowBrightness(window, 'after-click.png');
      return rows.random - rows.general;
    }).toBeGreaterThan(5);
  });

  await test.step('closing the window with a notification still shown withdraws it and leaves no process', async () => {
    await tryRun('xdotool', ['windowminimize', window], display.env);
    await expect.poll(() => mapState(window)).toBe('IsUnMapped');
    await postAs(alice.key, 'general', 'one more thing');
    await expect.poll(() => server!.notifications().length).toBe(2);
    const pending = server!.notifications()[1];
    expect(pending).toMatchObject({ summary: 'Alice', body: 'one more thing' });
    const children = ((await tryRun('pgrep', ['-P', String(shell.process.pid)], process.env)) ?? '')
      .split('\n')
      .filter(Boolean)
      .map(Number);
    expect(children.length).toBeGreaterThan(0);
    await closeWindow(display, 'Tindrel');
    expect(await shell.exited).toBe(0);
    await expect.poll(() => server!.closed()).toContain(pending.id);
    await expect.poll(() => children.filter(isAlive)).toEqual([]);
  });
});
