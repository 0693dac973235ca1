// Desktop notifications inside the real shell: a message from another account while the
// window is minimised reaches the desktop's notification service with the application's name
// and icon, and a click on it brings the window back on that message's channel.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  closeShell,
  launchLoggedIn,
  postAs,
  requiredEnv,
  test,
  expect,
  tryRun,
  waitForOpenChannel,
  type Display,
} from './harness';

// Built beside the bridge probe.
const serverBin = path.join(path.dirname(requiredEnv('TINDREL_PROBE_BIN')), 'tindrel-notification-server');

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

let server: NotificationServer | undefined;

test.afterEach(() => {
  server?.stop();
});

async function mapState(display: Display, id: string): Promise<string> {
  const info = (await tryRun('xwininfo', ['-id', id], display.env)) ?? '';
  return /Map State: (\w+)/.exec(info)?.[1] ?? '';
}

function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

test('a message while minimised notifies the desktop; its click opens the window on the channel', async ({
  display,
  service,
}) => {
  // Shared machines can take a while for the first paint of the chat view.
  test.setTimeout(240_000);
  server = new NotificationServer();
  await server.started();
  const [alice, bob] = service.accounts;

  const { shell, window } = await test.step('Bob is logged in on his first channel, "general"', async () => {
    const launched = await launchLoggedIn(display, service, bob);
    await waitForOpenChannel(display, launched.window, 'general', 'before.png', 90_000);
    return launched;
  });

  let note: NotifyCall | undefined;
  await test.step('minimised, a message from Alice in "random" reaches the notification service', async () => {
    await tryRun('xdotool', ['windowminimize', window], display.env);
    await expect.poll(() => mapState(display, window)).toBe('IsUnMapped');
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
    await expect.poll(() => mapState(display, window)).toBe('IsViewable');
    await expect.poll(async () => (await tryRun('xdotool', ['getactivewindow'], display.env))?.trim()).toBe(window);
    await waitForOpenChannel(display, window, 'random', 'after-click.png');
  });

  await test.step('closing the window with a notification still shown withdraws it and leaves no process', async () => {
    await tryRun('xdotool', ['windowminimize', window], display.env);
    await expect.poll(() => mapState(display, window)).toBe('IsUnMapped');
    await postAs(alice.key, 'general', 'one more thing');
    await expect.poll(() => server!.notifications().length).toBe(2);
    const pending = server!.notifications()[1];
    expect(pending).toMatchObject({ summary: 'Alice', body: 'one more thing' });
    const children = ((await tryRun('pgrep', ['-P', String(shell.process.pid)], process.env)) ?? '')
      .split('\n')
      .filter(Boolean)
      .map(Number);
    expect(children.length).toBeGreaterThan(0);
    await closeShell(display, shell);
    await expect.poll(() => server!.closed()).toContain(pending.id);
    await expect.poll(() => children.filter(isAlive)).toEqual([]);
  });
});
