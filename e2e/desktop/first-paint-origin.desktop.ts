// The shell's page asks no other host for anything before its login view is on screen: a slow
// or unreachable host must never hold the window's first paint. A test variant of the shell,
// asked through its environment, logs every resource load of its page and when the login view
// was painted; the login widget's script may follow the paint.
import { readFile } from 'node:fs/promises';
import { clearKey, closeShell, endpointPort, requiredEnv, startShell, test, expect, waitForWindow } from './harness';

const ASSET_ORIGIN = 'tindrel://tindrel.localhost';
// The shipping shell with the load log added.
const loadLogBin = requiredEnv('TINDREL_LOAD_LOG_BIN');

interface Load {
  at: number;
  uri: string;
}

function parseLog(text: string): { loads: Load[]; painted?: number } {
  const loads: Load[] = [];
  let painted: number | undefined;
  for (const line of text.split('\n').filter((l) => l !== '')) {
    const [first, ...rest] = line.split(' ');
    if (first === 'painted') painted = Number(rest[0]);
    else loads.push({ at: Number(first), uri: rest.join(' ') });
  }
  return { loads, painted };
}

// The page's own origin, the local service, and addresses that never reach a network.
function ownOrLocal(uri: string): boolean {
  if (/^(data|blob|about):/.test(uri)) return true;
  const origin = uri.startsWith(ASSET_ORIGIN) ? ASSET_ORIGIN : new URL(uri).origin;
  return origin === ASSET_ORIGIN || origin === `http://127.0.0.1:${endpointPort()}`;
}

test('the shell requests nothing from another origin before the login view is painted', async ({ display }) => {
  const logPath = test.info().outputPath('loads.log');
  let log: ReturnType<typeof parseLog> = { loads: [] };

  await test.step('the shell starts without a key and paints its login view', async () => {
    await clearKey();
    const shell = startShell(loadLogBin, { ...display.env, TINDREL_LOAD_LOG: logPath });
    await waitForWindow(display, 'Tindrel');
    await expect
      .poll(async () => {
        log = parseLog(await readFile(logPath, 'utf8').catch(() => ''));
        return log.painted;
      })
      .toBeGreaterThan(0);
    await closeShell(display, shell);
    log = parseLog(await readFile(logPath, 'utf8'));
    await test.info().attach('loads', { path: logPath, contentType: 'text/plain' });
  });

  await test.step('the page and its script came from the asset origin before the paint', async () => {
    const before = log.loads.filter((l) => l.at < log.painted!).map((l) => l.uri);
    expect(before).toContain(`${ASSET_ORIGIN}/index.html`);
    expect(before.some((uri) => uri.startsWith(`${ASSET_ORIGIN}/assets/`) && uri.endsWith('.js'))).toBe(true);
  });

  await test.step('nothing of another origin was asked for before the paint', async () => {
    expect(log.loads.filter((l) => l.at < log.painted! && !ownOrLocal(l.uri))).toEqual([]);
  });
});
