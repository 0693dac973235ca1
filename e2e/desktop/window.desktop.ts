// The real shell under a virtual display: its one window, the embedded page, closing.
import { test, expect } from '@playwright/test';
import {
  closeWindow,
  meanBrightness,
  requiredEnv,
  screenshot,
  startDisplay,
  startShell,
  waitForWindow,
  windowPosition,
  windowSize,
  tryRun,
  type Display,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');
let display: Display;

test.beforeEach(async () => {
  display = await startDisplay();
});
test.afterEach(async () => {
  await display.stop();
});

test('opens one window with the embedded page and ends with 0 when closed', async () => {
  const info = test.info();
  // Arguments are not read: these must change nothing.
  const shell = startShell(shellBin, display.env, ['--help', 'tindrel://elsewhere/']);

  await test.step('the window "Tindrel" maps at 1200 x 800', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    expect(await windowSize(display, id)).toEqual({ width: 1200, height: 800 });
  });

  await test.step('the dark page is drawn inside it', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    const at = await windowPosition(display, id);
    const shot = info.outputPath('window.png');
    // A blank web view is white; the page (dark only) is not.
    await expect
      .poll(async () => {
        await screenshot(display, shot);
        return meanBrightness(shot, { x: at.x + 100, y: at.y + 100, width: 1000, height: 600 });
      })
      .toBeLessThan(80);
    await info.attach('window', { path: shot, contentType: 'image/png' });
  });

  await test.step('it cannot be made smaller than 800 x 600', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    await tryRun('xdotool', ['windowsize', id, '300', '200'], display.env);
    await expect.poll(async () => windowSize(display, id)).toEqual({ width: 800, height: 600 });
  });

  await test.step('closing it ends the process with status 0', async () => {
    await closeWindow(display, 'Tindrel');
    expect(await shell.exited).toBe(0);
  });
});
