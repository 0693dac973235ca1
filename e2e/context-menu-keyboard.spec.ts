// The message menu without a mouse: into the list, onto a message, the menu key, arrows, Enter, Escape.
import { account, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('a message can be replied to and reacted to from the keyboard alone', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(bob, 'random');
  await send(bob, 'Keyboard first');
  const row = rowsWithText(bob, 'Keyboard first');
  await expect(row).not.toHaveClass(/pending/);
  const menu = bob.getByRole('menu', { name: 'Message actions' });
  const list = bob.getByRole('log', { name: 'Messages' });

  await test.step('Shift+Tab from the composer reaches the list; an arrow moves onto the newest message', async () => {
    await bob.locator('.message-input').focus();
    while (!(await list.evaluate((el) => el === document.activeElement))) await bob.keyboard.press('Shift+Tab');
    await bob.keyboard.press('ArrowUp');
    await expect(row).toBeFocused();
  });

  await test.step('Shift+F10 opens the menu with the first entry focused; Escape closes it and gives the row back', async () => {
    await bob.keyboard.press('Shift+F10');
    await expect(menu).toBeVisible();
    await expect(menu.getByRole('menuitem', { name: 'Reply' })).toBeFocused();
    await bob.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    await expect(row).toBeFocused();
  });

  await test.step('the context-menu key, arrows and Enter choose React; a quick reaction is sent', async () => {
    await bob.keyboard.press('ContextMenu');
    await bob.keyboard.press('ArrowDown');
    await bob.keyboard.press('ArrowDown');
    await expect(menu.getByRole('menuitem', { name: 'React' })).toBeFocused();
    await bob.keyboard.press('Enter');
    await expect(menu).toHaveCount(0);
    const quick = row.locator('.emoji-picker');
    await quick.getByRole('button', { name: '👀' }).focus();
    await bob.keyboard.press('Enter');
    await expect(row.locator('.reaction-pill')).toHaveText('👀1');
  });

  await test.step('Reply from the menu puts the keyboard in the composer', async () => {
    await row.focus();
    await bob.keyboard.press('Shift+F10');
    await bob.keyboard.press('Enter');
    await expect(bob.locator('.reply-preview-input')).toContainText('Replying to Bob');
    await expect(bob.locator('.message-input')).toBeFocused();
    await bob.keyboard.type('Answered by keyboard');
    await bob.keyboard.press('Enter');
    await expect(rowsWithText(bob, 'Answered by keyboard').locator('.reply-preview .reply-text')).toHaveText('Keyboard first');
  });
});
