// In the real shell: "Save as" from a message's menu asks where to put the file, in a save
// dialog over the window, and writes the message's text where the user says; cancelling the
// dialog writes nothing.
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  closeShell,
  launchLoggedIn,
  postAs,
  test,
  expect,
  tryRun,
  waitForOpenChannel,
  waitForWindow,
  type Display,
} from './harness';

// In window coordinates: a point on the text of the newest (tall) message, just above the composer.
const ROW = { x: 450, y: 640 };
const TEXT = Array.from({ length: 12 }, (_, i) => `Line ${i + 1} to keep`).join('\n');

/** Whether a visible window with this exact title is on the display now. */
async function shown(display: Display, title: string): Promise<boolean> {
  const found = await tryRun('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], display.env);
  return (found?.trim() ?? '') !== '';
}

/** Every file under `dir` whose name starts with "message-". */
function savedMessages(dir: string): string[] {
  return readdirSync(dir, { recursive: true, encoding: 'utf8' }).filter((f) => f.split('/').pop()!.startsWith('message-'));
}

test('Save as asks where to save the message and writes its text there', async ({ display, service }) => {
  const [alice, bob] = service.accounts;
  const home = process.env.HOME!;
  const { shell, window } = await launchLoggedIn(display, service, bob);
  const xdo = async (...args: string[]) => expect(await tryRun('xdotool', args, display.env)).not.toBeNull();

  await postAs(alice.key, 'general', TEXT);
  await xdo('windowactivate', '--sync', window);
  await waitForOpenChannel(display, window, 'general', 'chat.png');

  // The row takes the keyboard on a click; its menu opens from the keyboard, and "Save as" is
  // the entry above the last one ("Select").
  const saveFromMenu = async () => {
    // Tried again while the first paints are late, but never once the dialog is up: its keys
    // would go to the dialog.
    await expect(async () => {
      if (await shown(display, 'Save File')) return;
      await xdo('mousemove', '--window', window, String(ROW.x), String(ROW.y), 'click', '1');
      await xdo('key', 'shift+F10', 'End', 'Up', 'Return');
      await expect.poll(() => shown(display, 'Save File'), { timeout: 10_000 }).toBe(true);
    }).toPass({ timeout: 60_000 });
    return waitForWindow(display, 'Save File');
  };

  await test.step('cancelling the dialog writes nothing', async () => {
    const dialog = await saveFromMenu();
    await xdo('windowactivate', '--sync', dialog);
    await xdo('key', 'Escape');
    await expect.poll(() => shown(display, 'Save File')).toBe(false);
    // The web view alone would have written it into the home or download folder unasked.
    await new Promise((r) => setTimeout(r, 2000));
    expect(savedMessages(home)).toEqual([]);
  });

  await test.step('a name typed in the dialog gets the message text', async () => {
    const folder = join(home, 'kept');
    mkdirSync(folder, { recursive: true });
    const dialog = await saveFromMenu();
    await xdo('windowactivate', '--sync', dialog);
    await xdo('key', 'ctrl+a');
    await xdo('type', '--delay', '20', join(folder, 'message-plan.txt'));
    await xdo('key', 'Return');
    await expect
      .poll(() => {
        try {
          return readFileSync(join(folder, 'message-plan.txt'), 'utf8');
        } catch {
          return '';
        }
      })
      .toBe(TEXT);
    expect(savedMessages(home)).toEqual(['kept/message-plan.txt']);
  });

  await closeShell(display, shell);
});
