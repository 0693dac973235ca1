// One instance per user: a second launch brings the running window forward and ends.
import { readdirSync, readlinkSync } from 'node:fs';
import {
  closeShell,
  requiredEnv,
  startShell,
  tryRun,
  waitForWindow,
  test,
  expect,
} from './harness';

const shellBin = requiredEnv('TINDREL_SHELL_BIN');

// Processes running the shell's executable (its web processes are other programs).
function shellProcesses(): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === shellBin) found.push(Number(entry));
    } catch {
      // gone already, or not ours to read
    }
  }
  return found;
}

test('a second launch presents the running window and exits 0', async ({ display }) => {
  const x = async (args: string[]) => (await tryRun('xdotool', args, display.env))?.trim() ?? '';
  const first = startShell(shellBin, display.env);
  const id = await waitForWindow(display, 'Tindrel');
  // A window the toolkit has mapped but the window manager has not yet managed cannot be
  // minimised; wait until it is the active one.
  await expect.poll(() => x(['getactivewindow'])).toBe(id);

  const launchAgain = async () => {
    const second = startShell(shellBin, display.env);
    expect(await second.exited).toBe(0);
    expect(shellProcesses()).toEqual([first.process.pid]);
  };

  await test.step('from minimised: shown and focused again', async () => {
    await x(['windowminimize', id]);
    await expect.poll(() => tryRun('xdotool', ['search', '--onlyvisible', '--name', '^Tindrel$'], display.env)).toBeNull();
    await launchAgain();
    await expect.poll(() => x(['getactivewindow'])).toBe(id);
  });

  await test.step('from another workspace: on the current one and focused', async () => {
    await tryRun('wmctrl', ['-r', 'Tindrel', '-t', '1'], display.env);
    await expect.poll(() => x(['get_desktop_for_window', id])).toBe('1');
    expect(await x(['get_desktop'])).toBe('0');
    await expect.poll(() => x(['getactivewindow'])).not.toBe(id);
    await launchAgain();
    await expect.poll(() => x(['getactivewindow'])).toBe(id);
    expect(await x(['get_desktop'])).toBe(await x(['get_desktop_for_window', id]));
  });

  await test.step('the first instance still ends with 0 when its window closes', async () => {
    expect(first.process.exitCode).toBeNull();
    await closeShell(display, first);
  });
});
