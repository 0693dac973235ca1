// The .deb that `make package` builds: unpacked into a scratch root, its launcher and
// metainfo pass the standard validators, and the installed program starts from its installed
// path and shows the page.
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  closeShell,
  requiredEnv,
  startShell,
  test as desktopTest,
  expect,
  tryRun,
  waitForDarkPage,
  waitForWindow,
} from './harness';

const run = promisify(execFile);
const packageDir = requiredEnv('TINDREL_PACKAGE_DIR');
const APP_ID = 'cloud.tindrel.desktop';

// A scratch root to unpack the package into, removed after the test.
const test = desktopTest.extend<{ root: string }>({
  // eslint-disable-next-line no-empty-pattern
  root: async ({}, use) => {
    const root = mkdtempSync(join(tmpdir(), 'tindrel-root-'));
    await use(root);
    rmSync(root, { recursive: true, force: true });
  },
});

test('the package installs into a scratch root and its program starts from there', async ({ display, root }) => {
  const deb = readdirSync(packageDir).find((f) => f.endsWith('.deb'));
  expect(deb, `a .deb in ${packageDir}`).toBeDefined();
  const debPath = join(packageDir, deb!);

  await test.step('the package declares what the program needs at run time', async () => {
    const { stdout } = await run('dpkg-deb', ['--field', debPath, 'Package', 'Depends', 'Recommends']);
    expect(stdout).toContain('Package: tindrel-desktop');
    for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libsecret-1-0', 'libayatana-appindicator3-1', 'libbrotli1']) {
      expect(stdout).toContain(library);
    }
    expect(stdout).toMatch(/Recommends:.*fonts-noto-color-emoji/);
    expect(stdout).toMatch(/Recommends:.*hunspell/);
  });

  await run('dpkg-deb', ['-x', debPath, root]);
  const share = join(root, 'usr/share');
  const launcher = join(share, 'applications', `${APP_ID}.desktop`);

  await test.step('the launcher, metainfo and icons are where desktops look for them', async () => {
    await run('desktop-file-validate', [launcher]);
    await run('appstreamcli', ['validate', '--no-net', join(share, 'metainfo', `${APP_ID}.metainfo.xml`)]);
    for (const size of ['16x16', '32x32', '48x48', '128x128', '256x256', '512x512']) {
      const { stdout } = await run('identify', ['-format', '%wx%h', join(share, `icons/hicolor/${size}/apps/${APP_ID}.png`)]);
      expect(stdout, size).toBe(size);
    }
    readFileSync(join(share, `icons/hicolor/scalable/apps/${APP_ID}.svg`));
    const entry = readFileSync(launcher, 'utf8');
    expect(entry).toMatch(/^Exec=tindrel$/m);
    expect(entry).toMatch(new RegExp(`^Icon=${APP_ID.replaceAll('.', '\\.')}$`, 'm'));
  });

  await test.step('the installed program shows the page in a window its launcher matches', async () => {
    const shell = startShell(join(root, 'usr/bin/tindrel'), display.env);
    const id = await waitForWindow(display, 'Tindrel');
    await waitForDarkPage(display, id, { x: 100, y: 100, width: 1000, height: 600 }, 'installed.png');
    const wmClass = (await tryRun('xprop', ['-id', id, 'WM_CLASS'], display.env)) ?? '';
    const startupClass = /^StartupWMClass=(.*)$/m.exec(readFileSync(launcher, 'utf8'))?.[1];
    expect(startupClass).toBeDefined();
    expect(wmClass).toContain(`"${startupClass}"`);
    await closeShell(display, shell);
  });
});
