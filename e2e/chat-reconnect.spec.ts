// What happened while the page was cut off from the service reaches it after the reconnect: a
// message the service never took comes back as not sent in its channel, whichever channel was
// open meanwhile; edits and deletions made by others show in the open channel.
import { account, acceptDialogs, bobAndCarolIn, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('a message sent as the connection died, then left for another channel, comes back as not sent; Retry delivers it once', async ({
  browser,
  service,
}) => {
  test.setTimeout(90_000);
  const TEXT = 'Sent into a dying connection';
  const page = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(page, 'random');
  const status = page.locator('.user-info .user-status');

  await test.step('the service stops answering; the message waits for it and the user moves on', async () => {
    // Held, the service keeps the connection open but reads nothing from it.
    service.signal('SIGSTOP');
    await send(page, TEXT);
    await expect(rowsWithText(page, TEXT)).toHaveClass(/pending/);
    await page.locator('.sidebar .channel-item', { hasText: 'general' }).click();
    await expect(rowsWithText(page, TEXT)).toHaveCount(0);
  });

  await test.step('the service dies with the frame unread and comes back', async () => {
    service.signal('SIGKILL');
    await expect(status).toHaveText('Reconnecting...');
    await service.restart();
    await expect(status).toHaveText('Online', { timeout: 40_000 });
  });

  await test.step('back in its channel the message is not sent, with its text kept', async () => {
    await openChannel(page, 'random');
    const row = rowsWithText(page, TEXT);
    await expect(row).toHaveClass(/unsent/, { timeout: 15_000 });
    await expect(row.locator('.unsent-note')).toContainText('Not sent');
  });

  await test.step('Retry delivers it, once', async () => {
    await rowsWithText(page, TEXT).getByRole('button', { name: 'Retry' }).click();
    await expect(page.locator('.messages .message.unsent, .messages .message.pending')).toHaveCount(0);
    const carol = await openAs(browser, service, account(service, 'Carol'));
    await openChannel(carol, 'random');
    await expect(rowsWithText(carol, TEXT)).toHaveCount(1);
  });
});

test('edits and deletions made while the reader was cut off show after the reconnect', async ({ browser, service }) => {
  test.setTimeout(90_000);
  const [bob, carol] = await bobAndCarolIn(browser, service, 'random');
  acceptDialogs(carol);
  const menuItem = (label: string) =>
    carol.getByRole('menu', { name: 'Message actions' }).getByRole('menuitem', { name: label, exact: true });
  const bobStatus = bob.locator('.user-info .user-status');
  const carolStatus = carol.locator('.user-info .user-status');
  await send(carol, 'Lunch at noon');
  await send(carol, 'Ignore this one');
  await expect(rowsWithText(bob, 'Ignore this one')).toHaveCount(1);

  const timeline = bob.locator('.messages');
  const fromBottom = () => timeline.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);

  await test.step('Bob scrolls up to read, and is cut off while the service restarts; Carol comes back', async () => {
    await timeline.evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 400));
    await expect(bob.locator('.scroll-fab')).toBeVisible();
    await service.stop();
    await expect(bobStatus).toHaveText('Reconnecting...');
    await bob.context().setOffline(true);
    await service.restart();
    await expect(carolStatus).toHaveText('Online', { timeout: 40_000 });
  });

  await test.step('Carol edits one message and deletes the other', async () => {
    await rowsWithText(carol, 'Lunch at noon').click({ button: 'right' });
    await menuItem('Edit').click();
    const box = carol.locator('.messages .edit-textarea');
    await box.fill('Lunch at one');
    await box.press('Enter');
    await expect(rowsWithText(carol, 'Lunch at one')).toHaveCount(1);
    await rowsWithText(carol, 'Ignore this one').click({ button: 'right' });
    await menuItem('Delete for everyone').click();
    await expect(rowsWithText(carol, 'Ignore this one')).toHaveCount(0);
  });

  await test.step('Bob reconnects where he was reading, and sees both changes below', async () => {
    const before = await fromBottom();
    await bob.context().setOffline(false);
    await expect(bobStatus).toHaveText('Online', { timeout: 40_000 });
    // The page that brings the changes has had time to come.
    await expect(rowsWithText(carol, 'Lunch at one')).toHaveCount(1);
    await bob.waitForTimeout(1000);
    expect(await fromBottom()).toBeGreaterThan(before / 2);
    await bob.locator('.scroll-fab').click();
    await expect.poll(fromBottom).toBeLessThan(2);
    await expect(rowsWithText(bob, 'Lunch at one').locator('.edited')).toHaveText('(edited)');
    await expect(rowsWithText(bob, 'Lunch at noon')).toHaveCount(0);
    await expect(rowsWithText(bob, 'Ignore this one')).toHaveCount(0);
  });
});
