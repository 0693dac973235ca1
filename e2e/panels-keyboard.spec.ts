// The panels over the chat from the keyboard: each takes the keyboard as it opens, Escape closes
// the one on top, and the keyboard comes back to the control that opened it (or the message box
// when that has gone); Ctrl+K works whatever the letter case or the keyboard layout.
import { account, openAs, openChannel } from './support/chat';
import type { Locator } from '@playwright/test';
import { expect, test } from './support/service';

test('panels open, close and hand back the keyboard from the keyboard alone', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(page, 'general');
  // Tab and Shift+Tab, pressed more times than the panel has controls, never leave it.
  const tabsStayIn = async (panel: Locator) => {
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press(key);
        await expect(panel.locator(':focus')).toHaveCount(1);
      }
    }
  };
  // Buttons outside a form carry no type; one inside a form without it would send the form.
  const noUntypedButtonInForms = () => expect(page.locator('form button:not([type])')).toHaveCount(0);
  const input = page.locator('.message-input');
  const gif = page.locator('.gif-picker');
  const emoji = page.locator('.emoji-input-picker');
  const schedule = page.locator('.schedule-picker');

  await test.step('the GIF button opens the picker on its search field; Escape closes it back to the button', async () => {
    await input.focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    const button = page.getByRole('button', { name: 'Send GIF' });
    await expect(button).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(gif.locator('.gif-search')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(gif).toHaveCount(0);
    await expect(button).toBeFocused();
  });

  await test.step('with two pickers open, each Escape closes the one on top', async () => {
    await input.fill('later');
    await page.getByRole('button', { name: 'Emoji' }).click();
    await page.getByRole('button', { name: 'Schedule message' }).click();
    await expect(schedule).toBeVisible();
    await noUntypedButtonInForms();
    await schedule.getByRole('button', { name: 'Close' }).focus();
    await page.keyboard.press('Escape');
    await expect(schedule).toHaveCount(0);
    await expect(emoji).toBeVisible();
    await expect(page.getByRole('button', { name: 'Schedule message' })).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(emoji).toHaveCount(0);
    await expect(input).toHaveValue('later');
  });

  await test.step('Group Info takes the keyboard; Escape closes the search over it, then its name editor, then it', async () => {
    const manage = page.getByRole('button', { name: 'Manage group' });
    await manage.click();
    const panel = page.locator('.settings-panel');
    await expect(panel.getByRole('button', { name: 'Back' })).toBeFocused();
    await noUntypedButtonInForms();
    await tabsStayIn(panel);
    const add = panel.getByPlaceholder('Add member...');
    await add.focus();
    await page.keyboard.press('Control+k');
    await expect(page.locator('.search-input')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(page.locator('.search-dialog')).toHaveCount(0);
    await expect(add).toBeFocused();
    await panel.locator('.settings-name').click();
    await expect(panel.locator('.settings-name-input')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(panel.locator('.settings-name-input')).toHaveCount(0);
    await expect(panel).toBeVisible();
    await panel.locator('.settings-name').focus();
    await page.keyboard.press('Escape');
    await expect(panel).toHaveCount(0);
    await expect(manage).toBeFocused();
  });

  await test.step('My Bots takes the keyboard and Escape closes it', async () => {
    const bots = page.getByRole('button', { name: 'My Bots' });
    await bots.click();
    const panel = page.locator('.bot-panel');
    await expect(panel.getByRole('button', { name: 'Close' })).toBeFocused();
    await noUntypedButtonInForms();
    await page.keyboard.press('Tab');
    await expect(panel.locator(':focus')).toHaveCount(1);
    await tabsStayIn(panel);
    await page.keyboard.press('Escape');
    await expect(panel).toHaveCount(0);
    await expect(bots).toBeFocused();
  });

  await test.step("the forward panel, opened from a row's menu, takes the keyboard and Escape gives it back to the row", async () => {
    await page.locator('.messages').focus();
    await page.keyboard.press('ArrowUp');
    const row = page.locator('.messages .message:focus');
    await expect(row).toHaveCount(1);
    const seq = await row.getAttribute('data-seq');
    await page.keyboard.press('Shift+F10');
    await page.locator('.context-menu .context-item', { hasText: 'Forward' }).press('Enter');
    const panel = page.locator('.forward-panel');
    await expect(panel.locator(':focus')).toHaveCount(1);
    await noUntypedButtonInForms();
    await tabsStayIn(panel);
    await page.keyboard.press('Escape');
    await expect(panel).toHaveCount(0);
    await expect(page.locator(`.messages .message[data-seq="${seq}"]`)).toBeFocused();
    await input.focus();
  });

  await test.step('Escape in the message box drops a pending reply first, and the emoji picker with the next one', async () => {
    await page.locator('.messages').focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Shift+F10');
    await page.getByRole('menuitem', { name: 'Reply' }).press('Enter');
    const bar = page.locator('.reply-preview-input');
    await expect(bar).toBeVisible();
    await page.getByRole('button', { name: 'Emoji' }).click();
    await input.focus();
    await page.keyboard.press('Escape');
    await expect(bar).toHaveCount(0);
    await expect(emoji).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(emoji).toHaveCount(0);
  });

  await test.step('the sidebar dialogs close on Escape back to the buttons that opened them', async () => {
    for (const [name, field] of [
      ['New DM', page.locator('.modal-input')],
      ['New channel', page.locator('#cc-name')],
    ] as const) {
      const opener = page.getByRole('button', { name });
      await opener.focus();
      await page.keyboard.press('Enter');
      await expect(field).toBeFocused();
      await tabsStayIn(page.getByRole('dialog'));
      await page.keyboard.press('Escape');
      await expect(field).toHaveCount(0);
      await expect(opener).toBeFocused();
    }
    await input.focus();
  });

  await test.step('Ctrl+K opens and closes search with Caps Lock on and on a Cyrillic layout', async () => {
    const dialog = page.locator('.search-dialog');
    await page.keyboard.press('Control+K');
    await expect(dialog.locator('.search-input')).toBeFocused();
    await tabsStayIn(dialog);
    const cdp = await page.context().newCDPSession(page);
    // The key in the place of K types "л" on a Russian layout.
    const press = async (type: 'keyDown' | 'keyUp') =>
      cdp.send('Input.dispatchKeyEvent', { type, key: 'л', code: 'KeyK', modifiers: 2, windowsVirtualKeyCode: 75 });
    await press('keyDown');
    await press('keyUp');
    await expect(dialog).toHaveCount(0);
    await expect(input).toBeFocused();
  });
});
