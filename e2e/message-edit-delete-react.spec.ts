// Editing, deleting (for everyone, and for oneself only) and reacting, seen from the other side.
import { acceptDialogs, bobAndCarolIn, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('edits, deletions and reactions reach the other person; a message deleted for oneself stays hidden after a reload', async ({
  browser,
  service,
}) => {
  const [bob, carol] = await bobAndCarolIn(browser, service, 'random');
  const dialogs = acceptDialogs(bob);
  const menuItem = (label: string) => bob.getByRole('menu', { name: 'Message actions' }).getByRole('menuitem', { name: label, exact: true });

  await test.step('Bob edits his message in place; Carol sees the new text marked edited', async () => {
    await send(bob, 'Standup at 9');
    await expect(rowsWithText(carol, 'Standup at 9')).toHaveCount(1);
    await rowsWithText(bob, 'Standup at 9').click({ button: 'right' });
    await menuItem('Edit').click();
    const box = bob.locator('.messages .edit-textarea');
    await expect(box).toBeFocused();
    await expect(bob.locator('.edit-preview-input')).toContainText('Editing message');
    await box.fill('Standup at 9:30');
    await box.press('Enter');
    await expect(box).toHaveCount(0);
    const edited = rowsWithText(carol, 'Standup at 9:30');
    await expect(edited.locator('.edited')).toHaveText('(edited)');
    await expect(rowsWithText(bob, 'Standup at 9:30')).toHaveCount(1);
  });

  await test.step('reactions from the hover toolbar and the quick row, and a pill that adds to them', async () => {
    const row = rowsWithText(carol, 'Standup at 9:30');
    await row.hover();
    await row.getByRole('button', { name: 'React' }).click();
    await row.locator('.emoji-picker').getByRole('button', { name: '🎉' }).click();
    await expect(row.locator('.emoji-picker')).toHaveCount(0);
    const bobsPill = rowsWithText(bob, 'Standup at 9:30').locator('.reaction-pill');
    await expect(bobsPill).toHaveText('🎉1');
    await expect(bobsPill).toHaveAttribute('title', 'Carol');
    await bobsPill.click();
    await expect(row.locator('.reaction-pill')).toHaveText('🎉2');
    await expect(bobsPill).toHaveClass(/own/);
  });

  await test.step('delete for everyone asks first, then the message goes for both', async () => {
    await send(bob, 'Oops, wrong channel');
    await expect(rowsWithText(carol, 'Oops, wrong channel')).toHaveCount(1);
    await rowsWithText(bob, 'Oops, wrong channel').click({ button: 'right' });
    await menuItem('Delete for everyone').click();
    await expect(rowsWithText(carol, 'Oops, wrong channel')).toHaveCount(0);
    await expect(rowsWithText(bob, 'Oops, wrong channel')).toHaveCount(0);
    expect(dialogs).toEqual(['Delete this message?']);
  });

  await test.step('delete for me hides it from Bob only, also after a reload', async () => {
    await send(bob, 'Note to self, seen by all');
    await expect(rowsWithText(carol, 'Note to self, seen by all')).toHaveCount(1);
    await rowsWithText(bob, 'Note to self, seen by all').click({ button: 'right' });
    await menuItem('Delete for me').click();
    await expect(rowsWithText(bob, 'Note to self, seen by all')).toHaveCount(0);
    await bob.reload();
    await openChannel(bob, 'random');
    await expect(rowsWithText(bob, 'Standup at 9:30')).toHaveCount(1);
    await expect(rowsWithText(bob, 'Note to self, seen by all')).toHaveCount(0);
    await carol.reload();
    await openChannel(carol, 'random');
    await expect(rowsWithText(carol, 'Note to self, seen by all')).toHaveCount(1);
  });
});
