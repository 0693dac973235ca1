// Login inside the real shell against the real local service: a key that an earlier
// installation left in local storage moves into the keyring, and logout leaves none behind.
import { createServer } from 'node:http';
import {
  clearKey,
  closeShell,
  closeWindow,
  endpointPort,
  keyringLookup,
  online,
  requiredEnv,
  shellBin,
  startShell,
  test,
  expect,
  tryRun,
  waitForDarkPage,
  waitForWindow,
  type Display,
  type Shell,
} from './harness';

const storageProbeBin = requiredEnv('TINDREL_STORAGE_PROBE_BIN');
// The desktop page's service endpoint is compiled in.
const PORT = endpointPort();

// Runs the storage probe with a plan and returns what local storage of the application's
// origin holds afterwards. The probe's server takes the service's port while it runs.
async function localStorageAfter(display: Display, plan: { set?: Record<string, string>; remove?: string[] }) {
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

test('a key left in local storage moves to the keyring and logs in by itself', async ({ display, service }) => {
  // Bob logs in; Alice, an admin, can see who is online.
  const [alice, bob] = service.accounts;
  const user = JSON.stringify({ id: bob.id, name: bob.name, api_key: bob.key });
  // The storage probe's server takes the service's port while it runs.
  await service.stop();
  await test.step('a fresh profile holds nothing', async () => {
    expect(await localStorageAfter(display, {})).toEqual({});
  });

  const left = await localStorageAfter(display, { set: { td_apikey: bob.key, td_user: user, td_muted: '[]' } });
  expect(left.td_apikey).toBe(bob.key);
  await service.restart();

  let shell: Shell | undefined;
  await test.step('the first start logs in with it', async () => {
    shell = startShell(shellBin(), display.env);
    await waitForWindow(display, 'Tindrel');
    await expect.poll(() => online(alice.key, bob.id)).toBe(true);
  });

  await test.step('the key now lives in the keyring only', async () => {
    await expect.poll(() => keyringLookup('td_apikey')).toBe(bob.key);
    await closeShell(display, shell!);
    await service.stop();
    const after = await localStorageAfter(display, {});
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

test('logout leaves no keyring entry and the next start shows the login view', async ({ display, service }) => {
  const [alice, bob] = service.accounts;
  const user = JSON.stringify({ id: bob.id, name: bob.name, api_key: bob.key });
  await service.stop();
  // Start from a profile the earlier journey in this session may have left logged in.
  await clearKey();
  expect(await keyringLookup('td_apikey')).toBeNull();
  await localStorageAfter(display, { set: { td_apikey: bob.key, td_user: user } });
  await service.restart();

  const shell = startShell(shellBin(), display.env);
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
    await closeShell(display, shell);
  });

  await test.step('the next start stays on the login view', async () => {
    const again = startShell(shellBin(), display.env);
    const id = await waitForWindow(display, 'Tindrel');
    await waitForDarkPage(display, id, { x: 20, y: 300, width: 200, height: 200 }, 'login.png', 100);
    expect(await keyringLookup('td_apikey')).toBeNull();
    expect(await online(alice.key, bob.id)).toBe(false);
    await closeShell(display, again);
    expect(again.output() + shell.output()).not.toContain(bob.key);
    await service.stop();
    const after = await localStorageAfter(display, {});
    expect(after.td_apikey).toBeUndefined();
    expect(after.td_server).toBeUndefined();
    expect(Object.values(after).join('\n')).not.toContain(bob.key);
  });
});
