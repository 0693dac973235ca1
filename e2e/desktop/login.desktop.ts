// Login inside the real shell against the real local service: a key that an earlier
// installation left in local storage moves into the keyring, and logout leaves none behind.
import { createServer } from 'node:http';
import { test, expect } from '@playwright/test';
import { startService, type RunningService } from '../support/service';
import {
  closeWindow,
  endpointPort,
  keyringLookup,
  meanBrightness,
  requiredEnv,
  startDisplay,
  screenshot,
  startShell,
  tryRun,
  waitForWindow,
  windowPosition,
  type Display,
  type Shell,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');
const storageProbeBin = requiredEnv('TINDREL_STORAGE_PROBE_BIN');
// The desktop page's service endpoint is compiled in.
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

// Runs the storage probe with a plan and returns what local storage of the application's
// origin holds afterwards. The probe's server takes the service's port while it runs.
async function localStorageAfter(plan: { set?: Record<string, string>; remove?: string[] }) {
  let snapshot: Record<string, string> | undefined;
  const server = createServer((req, res) => {
    if (req.url === '/plan') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      res.end(JSON.stringify(plan));
      return;
    }
    let body = '';
    req.on('data', (c: Buffer) => (body += c.toString()));
    req.on('end', () => {
      snapshot = JSON.parse(body) as Record<string, string>;
      res.writeHead(204).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(PORT, '127.0.0.1', resolve));
  const probe = startShell(storageProbeBin, display.env);
  try {
    await expect.poll(() => snapshot !== undefined).toBe(true);
  } finally {
    await closeWindow(display, 'Tindrel');
    await probe.exited;
    await new Promise((resolve) => server.close(resolve));
  }
  return snapshot as Record<string, string>;
}

async function online(asSeenBy: string, userId: string): Promise<boolean | undefined> {
  const res = await fetch(`http://127.0.0.1:${PORT}/api/v1/users`, { headers: { 'X-API-Key': asSeenBy } });
  if (!res.ok) return undefined;
  const body = (await res.json()) as unknown;
  const users = (Array.isArray(body) ? body : ((body as { users?: unknown[] }).users ?? [])) as {
    id: string;
    online?: boolean;
  }[];
  return users.find((u) => u.id === userId)?.online;
}

test('a key left in local storage moves to the keyring and logs in by itself', async () => {
  await test.step('a fresh profile holds nothing', async () => {
    expect(await localStorageAfter({})).toEqual({});
  });

  service = await startService({ args: ['--port', String(PORT)] });
  // Bob logs in; Alice, an admin, can see who is online.
  const [alice, bob] = service.accounts;
  const user = JSON.stringify({ id: bob.id, name: bob.name, api_key: bob.key });
  await service.stop();
  const left = await localStorageAfter({ set: { td_apikey: bob.key, td_user: user, td_muted: '[]' } });
  expect(left.td_apikey).toBe(bob.key);
  await service.restart();

  let shell: Shell | undefined;
  await test.step('the first start logs in with it', async () => {
    shell = startShell(shellBin, display.env);
    await waitForWindow(display, 'Tindrel');
    await expect.poll(() => online(alice.key, bob.id)).toBe(true);
  });

  await test.step('the key now lives in the keyring only', async () => {
    await expect.poll(() => keyringLookup('td_apikey')).toBe(bob.key);
    await closeWindow(display, 'Tindrel');
    expect(await shell!.exited).toBe(0);
    await service!.stop();
    const after = await localStorageAfter({});
    expect(after.td_apikey).toBeUndefined();
    expect(after.td_muted).toBe('[]');
    const rewritten = JSON.parse(after.td_user) as Record<string, unknown>;
    expect(rewritten).toMatchObject({ id: bob.id, name: bob.name });
    expect(rewritten).not.toHaveProperty('api_key');
    expect(Object.values(after).join('\n')).not.toContain(bob.key);
  });

  await test.step('the key appears in none of the shell\'s output', async () => {
    expect(shell!.output()).not.toContain(bob.key);
  });
});

// The Log out button sits in the sidebar's user card, near the top left of the page.
const LOGOUT_BUTTON = { x: 226, y: 70 };

test('logout leaves no keyring entry and the next start shows the login view', async () => {
  service = await startService({ args: ['--port', String(PORT)] });
  const [alice, bob] = service.accounts;
  const user = JSON.stringify({ id: bob.id, name: bob.name, api_key: bob.key });
  await service.stop();
  // Start from a profile the earlier journey in this session may have left logged in.
  await tryRun('secret-tool', ['clear', 'xdg:schema', 'cloud.tindrel.desktop', 'name', 'td_apikey'], process.env);
  expect(await keyringLookup('td_apikey')).toBeNull();
  await localStorageAfter({ set: { td_apikey: bob.key, td_user: user } });
  await service.restart();

  const shell = startShell(shellBin, display.env);
  const window = await waitForWindow(display, 'Tindrel');
  await test.step('Bob is logged in with the key in the keyring', async () => {
    await expect.poll(() => online(alice.key, bob.id)).toBe(true);
    await expect.poll(() => keyringLookup('td_apikey')).toBe(bob.key);
  });

  await test.step('Log out removes the key and ends his session', async () => {
    // Bob being online does not mean the chat view is laid out yet, so click until it takes.
    await expect(async () => {
      const clicked = await tryRun(
        'xdotool',
        ['mousemove', '--window', window, String(LOGOUT_BUTTON.x), String(LOGOUT_BUTTON.y), 'click', '1'],
        display.env,
      );
      expect(clicked).not.toBeNull();
      await expect.poll(() => keyringLookup('td_apikey'), { timeout: 2_000 }).toBeNull();
    }).toPass();
    await expect.poll(() => online(alice.key, bob.id)).toBe(false);
    await closeWindow(display, 'Tindrel');
    expect(await shell.exited).toBe(0);
  });

  await test.step('the next start stays on the login view', async () => {
    const again = startShell(shellBin, display.env);
    const id = await waitForWindow(display, 'Tindrel');
    // The page has painted its dark background once the window is no longer blank.
    const shot = test.info().outputPath('login.png');
    await expect
      .poll(async () => {
        const at = await windowPosition(display, id);
        await screenshot(display, shot);
        return meanBrightness(shot, { x: at.x + 20, y: at.y + 300, width: 200, height: 200 });
      })
      .toBeLessThan(100);
    expect(await keyringLookup('td_apikey')).toBeNull();
    expect(await online(alice.key, bob.id)).toBe(false);
    await closeWindow(display, 'Tindrel');
    expect(await again.exited).toBe(0);
    expect(again.output() + shell.output()).not.toContain(bob.key);
    await service!.stop();
    const after = await localStorageAfter({});
    expect(after.td_apikey).toBeUndefined();
    expect(after.td_server).toBeUndefined();
    expect(Object.values(after).join('\n')).not.toContain(bob.key);
  });
});
