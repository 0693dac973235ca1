// The real shell under a virtual display: its one window, the embedded page, closing.
import {
  closeShell,
  requiredEnv,
  startShell,
  test,
  expect,
  tryRun,
  waitForDarkPage,
  waitForWindow,
  windowSize,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');
test('opens one window with the embedded page and ends with 0 when closed', async ({ display }) => {
  const info = test.info();
  // Arguments are not read: these must change nothing.
  const shell = startShell(shellBin, display.env, ['--help', 'tindrel://elsewhere/']);

  await test.step('the window "Tindrel" maps at 1200 x 800', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    expect(await windowSize(display, id)).toEqual({ width: 1200, height: 800 });
  });

  await test.step('the dark page is drawn inside it', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    const shot = await waitForDarkPage(display, id, { x: 100, y: 100, width: 1000, height: 600 }, 'window.png');
    await info.attach('window', { path: shot, contentType: 'image/png' });
  });

  await test.step('it cannot be made smaller than 800 x 600', async () => {
    const id = await waitForWindow(display, 'Tindrel');
    await tryRun('xdotool', ['windowsize', id, '300', '200'], display.env);
    await expect.poll(async () => windowSize(display, id)).toEqual({ width: 800, height: 600 });
  });

  await test.step('closing it ends the process with status 0', async () => {
    await closeShell(display, shell);
  });
});
