// The credential bridge inside the real shell, driven by a probe page compiled into a test
// variant of the executable: what the page may do, and what nobody else may.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import {
  closeShell,
  endpointPort,
  keyringLookup,
  requiredEnv,
  startShell,
  waitForWindow,
  test,
  expect,
  tryRun,
} from './harness';

const probeBin = requiredEnv('TINDREL_PROBE_BIN');

interface Outcome {
  ok: boolean;
  value?: unknown;
  isError?: boolean;
  message?: string;
}
interface TopReport {
  hostPresent: boolean;
  hostFrozen: boolean;
  hostReplaceable: boolean;
  bridgeGlobal: string;
  secret: string;
  roundTrip: Outcome[];
  malformed: Record<string, Outcome>;
  handlerVisible: boolean;
  direct: Record<string, Outcome>;
  afterwards: Outcome;
  injections: Record<string, boolean>;
}
interface FrameReport {
  hostInFrame: string;
  topHost: string;
  handlerVisible: boolean;
  calls: Record<string, Outcome>;
}

// The foreign frame: another origin (this server) inside the probe page. It can see the
// message handler; it must get nothing through it.
const foreignPage = `<!doctype html><html><body><script type="module">
const outcome = async (call) => {
  try { return { ok: true, value: await call() }; }
  catch (e) { return { ok: false, isError: e instanceof Error, message: e instanceof Error ? e.message : String(e) }; }
};
const handler = window.webkit?.messageHandlers?.tindrelBridge;
const report = {
  hostInFrame: typeof window.__tindrelHost,
  topHost: (() => { try { return typeof window.top.__tindrelHost; } catch { return 'blocked'; } })(),
  handlerVisible: handler !== undefined,
  calls: {},
};
if (handler) {
  const call = (m) => outcome(() => handler.postMessage(m));
  report.calls['no token'] = await call({ command: 'get_secret', args: { name: 'td_probe_left' } });
  report.calls['guessed token'] = await call({ token: 'a'.repeat(32), command: 'get_secret', args: { name: 'td_probe_left' } });
  report.calls['delete without token'] = await call({ command: 'delete_secret', args: { name: 'td_probe_left' } });
}
await fetch('/report', { method: 'POST', body: JSON.stringify({ kind: 'frame', data: report }) });
</script></body></html>`;

let server: Server;
const reports = new Map<string, unknown>();

test.beforeEach(async () => {
  reports.clear();
  server = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/report') {
      let body = '';
      req.on('data', (c: Buffer) => (body += c.toString()));
      req.on('end', () => {
        const { kind, data } = JSON.parse(body) as { kind: string; data: unknown };
        reports.set(kind, data);
        res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
      });
    } else if (req.url === '/foreign.html') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end(foreignPage);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(endpointPort(), '127.0.0.1', resolve));
});

test.afterEach(async () => {
  await new Promise((resolve) => server.close(resolve));
});

const REFUSED_CALLER = 'refused: the call did not come from the application page';

test('the page uses the keyring through the bridge; nobody else gets through', async ({ display }) => {
  const shell = startShell(probeBin, display.env);
  await waitForWindow(display, 'Tindrel');
  await expect.poll(() => [...reports.keys()].sort()).toEqual(['frame', 'top']);
  const top = reports.get('top') as TopReport;
  const frame = reports.get('frame') as FrameReport;

  await test.step('the page finds the bridge object, fixed in place, and no host global', async () => {
    expect(top.hostPresent).toBe(true);
    expect(top.hostFrozen).toBe(true);
    expect(top.hostReplaceable).toBe(false);
    expect(top.bridgeGlobal).toBe('undefined');
  });

  await test.step('set, get, replace and delete round-trip through the keyring', async () => {
    expect(top.roundTrip).toEqual([
      { ok: true, value: null },
      { ok: true, value: null },
      { ok: true, value: top.secret },
      { ok: true, value: null },
      { ok: true, value: null },
      { ok: true, value: null },
    ]);
    expect(await keyringLookup('td_probe_left')).toBe('left-for-the-test');
    expect(await keyringLookup('td_probe')).toBeNull();
  });

  await test.step('malformed calls are refused with an error text', async () => {
    for (const [name, result] of Object.entries(top.malformed)) {
      expect.soft(result.ok, name).toBe(false);
      expect.soft(result.isError, name).toBe(true);
      expect.soft(result.message ?? '', name).not.toBe('');
      expect.soft(result.message ?? '', name).not.toContain(top.secret);
    }
    expect(top.malformed['name outside td_'].message).toContain('td_');
    expect(top.malformed['value too long'].message).toContain('longer than 4096');
    expect(top.malformed['value with NUL'].message).toContain('NUL');
    expect(top.malformed['value with a lone surrogate'].message).toContain('not valid text');
    expect(top.malformed['unknown command'].message).toBe('refused: the command is not permitted');
  });

  await test.step('calls without the token are refused and read nothing', async () => {
    expect(top.handlerVisible).toBe(true);
    for (const [name, result] of Object.entries(top.direct)) {
      expect.soft(result, name).toMatchObject({ ok: false, message: REFUSED_CALLER });
    }
    expect(top.afterwards).toEqual({ ok: true, value: 'left-for-the-test' });
  });

  await test.step('our own script runs; injected script of any kind does not', async () => {
    expect(Object.keys(top.injections)).toHaveLength(5);
    for (const [name, ran] of Object.entries(top.injections)) expect.soft(ran, name).toBe(false);
  });

  await test.step('a frame of another origin gets nothing', async () => {
    expect(frame.hostInFrame).toBe('undefined');
    expect(frame.topHost).toBe('blocked');
    // It can see the handler (that is why the token exists) ...
    expect(frame.handlerVisible).toBe(true);
    // ... and every call it makes is refused.
    expect(Object.keys(frame.calls)).toHaveLength(3);
    for (const [name, result] of Object.entries(frame.calls)) {
      expect.soft(result, name).toMatchObject({ ok: false, message: REFUSED_CALLER });
    }
    expect(await keyringLookup('td_probe_left')).toBe('left-for-the-test');
  });

  await test.step('the host stays up, ends with 0, and no secret reached its output', async () => {
    await closeShell(display, shell);
    expect(shell.output()).not.toContain(top.secret);
    expect(shell.output()).not.toContain('left-for-the-test');
  });
});

test('a link to another site opens in the system browser', async ({ display }) => {
  // The session's default browser: a program of the test's own that notes what it was given.
  const seen = test.info().outputPath('browser');
  mkdirSync(seen, { recursive: true });
  const browser = join(seen, 'browser.sh');
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$@" > '${seen}/uri.txt'\n`, { mode: 0o755 });
  const apps = join(requiredEnv('XDG_DATA_HOME'), 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'tindrel-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(requiredEnv('XDG_CONFIG_HOME'), 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=tindrel-test-browser.desktop\n',
  );
  const opened = () => {
    try {
      return readFileSync(join(seen, 'uri.txt'), 'utf8');
    } catch {
      return '';
    }
  };

  const shell = startShell(probeBin, display.env);
  const window = await waitForWindow(display, 'Tindrel');
  await expect.poll(() => reports.has('top')).toBe(true);
  // A click on the link at the top left of the page (the first paints under a virtual display
  // come late, so it is repeated until the browser has been started).
  await expect(async () => {
    expect(await tryRun('xdotool', ['mousemove', '--window', window, '60', '40', 'click', '1'], display.env)).not.toBeNull();
    await expect.poll(opened, { timeout: 3000 }).not.toBe('');
  }).toPass();
  expect(opened()).toBe('https://example.invalid/opened-outside\n');

  // The shell stays up and ends as it should.
  await closeShell(display, shell);
});
