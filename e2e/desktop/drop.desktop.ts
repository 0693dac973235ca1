// Files dropped on the shell's window reach the page, which uploads them; the window stays on
// the page instead of opening the file.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { storedUploads } from '../support/media';
import {
  closeShell,
  closeWindow,
  launchLoggedIn,
  online,
  requiredEnv,
  startShell,
  test,
  expect,
  tryRun,
  waitForDarkPage,
  waitForWindow,
  windowPosition,
} from './harness';

const dragSourceBin = requiredEnv('TINDREL_DRAG_SOURCE_BIN');

test('a file dropped on the window is uploaded by the page', async ({ display, service }) => {
  const [alice, bob] = service.accounts;
  const xdotool = (...args: string[]) => tryRun('xdotool', args, display.env);

  const { shell, window } = await test.step('Bob is logged in from the keyring and the page is drawn', async () => {
    const launched = await launchLoggedIn(display, service, bob);
    await waitForDarkPage(display, launched.window, { x: 300, y: 200, width: 600, height: 400 }, 'window.png');
    return launched;
  });

  // A file with content of its own, offered by a window beside the shell's.
  const folder = mkdtempSync(path.join(tmpdir(), 'tindrel-drop-'));
  // Quotes and letters beyond ASCII in the name travel to the page as well.
  const file = path.join(folder, 'meeting "notes" – ü.txt');
  const content = `notes ${Date.now()}\n`;
  writeFileSync(file, content);
  const source = startShell(dragSourceBin, display.env, [file]);
  const sourceWindow = await waitForWindow(display, 'Drag source');
  await xdotool('windowmove', sourceWindow, '1300', '900');
  const at = await windowPosition(display, window);
  // The middle of the timeline.
  const target = { x: at.x + 700, y: at.y + 400 };

  const uploadedContents = () =>
    storedUploads(service).map((name) => readFileSync(path.join(service.dataDir, 'uploads', name), 'utf8'));

  // Presses on a source window's middle and carries what it offers over the chat view; then
  // lets go there, or first takes it back to where it came from.
  const carry = async (from: { x: number; y: number }, backAgain = false) => {
    await xdotool('mousemove', String(from.x), String(from.y));
    await xdotool('mousedown', '1');
    for (const [x, y] of [
      [from.x - 10, from.y - 10],
      [from.x - 30, from.y - 30],
      [target.x + 200, target.y + 200],
      [target.x + 20, target.y + 20],
      // Small moves over the target give the web view time to answer that it takes the drop.
      ...Array.from({ length: 12 }, (_, i) => [target.x + (i % 3), target.y + (i % 2)]),
      ...(backAgain ? [[target.x + 300, target.y + 300], [from.x - 10, from.y - 10], [from.x, from.y]] : []),
    ]) {
      await xdotool('mousemove', String(x), String(y));
    }
    await xdotool('mouseup', '1');
  };
  const fileSource = { x: 1400, y: 1000 };

  await test.step('the file carried onto the chat view is stored by the service', async () => {
    // The chat view may still be laying out when Bob shows as online: drag until it takes.
    await expect(async () => {
      await carry(fileSource);
      await expect.poll(uploadedContents, { timeout: 5_000 }).toContain(content);
    }).toPass({ timeout: 15_000 });
    expect(uploadedContents()).toEqual([content]);
  });

  await test.step('a file taken back before letting go, then dropped text, upload nothing', async () => {
    // Had either drag uploaded the file, this content would be among the uploads.
    writeFileSync(file, `not to be uploaded ${Date.now()}\n`);
    await carry(fileSource, true);
    const textSource = startShell(dragSourceBin, display.env, ['--text', 'just some words']);
    const textWindow = await waitForWindow(display, 'Text source');
    await xdotool('windowmove', textWindow, '1400', '300');
    await carry({ x: 1500, y: 400 });
    await closeWindow(display, 'Text source');
    await textSource.exited;
    // The file dropped once more, with new content, is the only upload since the first.
    const later = `later notes ${Date.now()}\n`;
    writeFileSync(file, later);
    // Under a virtual display a drag now and then does not take: carried again until it does.
    await expect(async () => {
      await carry(fileSource);
      await expect.poll(uploadedContents, { timeout: 5_000 }).toContain(later);
    }).toPass({ timeout: 20_000 });
    expect(uploadedContents().sort()).toEqual([content, later].sort());
  });

  await test.step('the window still shows the chat, logged in', async () => {
    expect(await online(alice.key, bob.id)).toBe(true);
    expect(shell.output()).not.toContain('file://');
    await closeWindow(display, 'Drag source');
    await source.exited;
    await closeShell(display, shell);
  });
});
