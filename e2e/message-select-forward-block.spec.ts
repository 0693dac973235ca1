// Several messages at once (forward, delete), and blocking a person.
import { acceptDialogs, bobAndCarolIn, channelItem, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('two selected messages are forwarded in order, a mixed bulk delete reports the others, and a block survives a reload until it is undone', async ({
  browser,
  service,
}) => {
  const [bob, carol] = await bobAndCarolIn(browser, service, 'random');
  const dialogs = acceptDialogs(bob);
  const bar = bob.getByRole('toolbar', { name: 'Selected messages' });
  const menuItem = (label: string) => bob.getByRole('menu', { name: 'Message actions' }).getByRole('menuitem', { name: label, exact: true });

  await send(carol, 'Agenda: budget');
  await send(bob, 'And the offsite');
  await expect(rowsWithText(bob, 'Agenda: budget')).toHaveCount(1);
  await expect(rowsWithText(bob, 'And the offsite')).not.toHaveClass(/pending/);

  await test.step('in select mode a click on a reaction chooses its row and leaves the reaction alone', async () => {
    const row = rowsWithText(bob, 'Agenda: budget');
    await row.click({ button: 'right' });
    await menuItem('React').click();
    await row.locator('.emoji-picker .emoji-option', { hasText: '👍' }).click();
    const pill = row.locator('.reaction-pill');
    await expect(pill).toHaveText('👍1');
    await rowsWithText(bob, 'And the offsite').click({ button: 'right' });
    await menuItem('Select').click();
    // The pill takes no pointer in select mode, so the click is aimed at where it is drawn.
    const box = (await pill.boundingBox())!;
    await bob.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await expect(bar.getByRole('status')).toHaveText('2 selected');
    await bar.getByRole('button', { name: 'Cancel' }).click();
    // A reaction sent by that click would come back before the echo of a later message.
    await send(bob, 'Noted');
    await expect(rowsWithText(bob, 'Noted')).not.toHaveClass(/pending/);
    await expect(pill).toHaveText('👍1');
  });

  await test.step('Select starts with one message; a click adds the other', async () => {
    await rowsWithText(bob, 'Agenda: budget').click({ button: 'right' });
    await menuItem('Select').click();
    await expect(bar.getByRole('status')).toHaveText('1 selected');
    await rowsWithText(bob, 'And the offsite').click();
    await expect(bar.getByRole('status')).toHaveText('2 selected');
    await expect(rowsWithText(bob, 'And the offsite')).toHaveClass(/selected/);
  });

  await test.step('Forward sends both to general, in timeline order, naming the authors', async () => {
    await bar.getByRole('button', { name: 'Forward' }).click();
    await expect(bar).toHaveCount(0);
    const panel = bob.getByRole('dialog', { name: 'Forward to...' });
    await expect(panel.locator('.forward-item', { hasText: 'random' })).toHaveCount(0);
    await panel.locator('.forward-item', { hasText: /^# general$/ }).click();
    await expect(panel).toHaveCount(0);
    await openChannel(carol, 'general');
    const forwarded = carol.locator('.messages .message .text').filter({ hasText: 'Forwarded from' });
    await expect(forwarded).toHaveCount(2);
    await expect(forwarded.locator('strong')).toHaveText(['Forwarded from Carol:', 'Forwarded from Bob:']);
    await expect(forwarded.nth(0)).toContainText('Agenda: budget');
    await expect(forwarded.nth(1)).toContainText('And the offsite');
    await openChannel(carol, 'random');
  });

  await test.step("a bulk delete removes Bob's own messages and tells him about Carol's", async () => {
    await rowsWithText(bob, 'And the offsite').click({ button: 'right' });
    await menuItem('Select').click();
    await rowsWithText(bob, 'Agenda: budget').click();
    await bar.getByRole('button', { name: 'Delete' }).click();
    await expect(rowsWithText(carol, 'And the offsite')).toHaveCount(0);
    await expect.poll(() => dialogs).toEqual([
      'Delete 2 selected messages?',
      '1 selected message was not deleted: it was sent by someone else.',
    ]);
    await expect(rowsWithText(bob, 'Agenda: budget')).toHaveCount(1);
  });

  await test.step("blocking Carol turns her messages into placeholders, even after a reload", async () => {
    await rowsWithText(bob, 'Agenda: budget').click({ button: 'right' });
    await menuItem('Block User').click();
    const placeholder = bob.locator('.messages .blocked-message').filter({ hasText: '🚫 Blocked message from Carol' });
    await expect(rowsWithText(bob, 'Agenda: budget')).toHaveCount(0);
    await expect(placeholder.first()).toBeVisible();
    await bob.reload();
    await expect(channelItem(bob, 'random')).toBeVisible();
    await openChannel(bob, 'random');
    await expect(rowsWithText(bob, 'Agenda: budget')).toHaveCount(0);
    await expect(placeholder.first()).toBeVisible();
    // A new message of hers arrives as a placeholder, and her side is unchanged.
    await send(carol, 'Are you there?');
    await expect(rowsWithText(carol, 'Are you there?')).toHaveCount(1);
    await expect(bob.locator('.messages .blocked-message').last()).toHaveText('🚫 Blocked message from Carol');
    await expect(rowsWithText(bob, 'Are you there?')).toHaveCount(0);
  });

  await test.step('a placeholder offers only "Unblock User", which brings her messages back', async () => {
    await bob.locator('.messages .blocked-message').last().click({ button: 'right' });
    await expect(bob.getByRole('menu', { name: 'Message actions' }).getByRole('menuitem')).toHaveCount(1);
    await bob.keyboard.press('Escape');
    // The same menu from the keyboard alone: into the list, up onto her newest placeholder, Shift+F10.
    await bob.getByRole('log', { name: 'Messages' }).focus();
    await bob.keyboard.press('ArrowUp');
    await expect(bob.locator('.messages .blocked-message').last()).toBeFocused();
    await bob.keyboard.press('Shift+F10');
    await expect(menuItem('Unblock User')).toBeFocused();
    await bob.keyboard.press('Enter');
    await expect(bob.locator('.messages .blocked-message')).toHaveCount(0);
    await expect(rowsWithText(bob, 'Are you there?')).toHaveCount(1);
  });
});
