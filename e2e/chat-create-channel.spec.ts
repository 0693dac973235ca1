// Creating a channel from the sidebar: it is listed, opened, and ready for the first message.
import { channelItem, account, openAs, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('a new private group is created, opened and used', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Bob'));

  await test.step('the dialog follows the chosen type and needs a name', async () => {
    await page.getByTitle('New channel').click();
    const dialog = page.getByRole('dialog', { name: 'Create Channel' });
    await expect(dialog.getByRole('button', { name: 'Create Channel' })).toBeDisabled();
    await dialog.getByText('🔒 Private').click();
    await expect(page.getByRole('dialog', { name: 'Create Group' })).toBeVisible();
  });

  await test.step('submitting creates the group and opens it', async () => {
    const dialog = page.getByRole('dialog', { name: 'Create Group' });
    await dialog.getByLabel('Name').fill('  design-team ');
    await dialog.getByPlaceholder("What's this group about?").fill('Logos and colours');
    await dialog.getByRole('button', { name: 'Create Group' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(channelItem(page, 'design-team')).toHaveClass(/active/);
    await expect(channelItem(page, 'design-team').locator('.channel-icon')).toHaveText('🔒');
    await expect(page.locator('.chat-header .channel-name-btn')).toHaveText('design-team');
    await expect(page.locator('.chat-header .channel-desc')).toHaveText('Logos and colours');
    await expect(page.locator('.messages .empty-state')).toContainText('No messages yet. Start the conversation!');
  });

  await test.step('the first message goes out in the new group', async () => {
    await send(page, 'Kick-off tomorrow');
    await expect(rowsWithText(page, 'Kick-off tomorrow')).toHaveCount(1);
    await expect(page.locator('.messages .message.pending')).toHaveCount(0);
  });

  await test.step('Escape closes the dialog and keeps what was typed', async () => {
    await page.getByTitle('New channel').click();
    const dialog = page.getByRole('dialog', { name: 'Create Channel' });
    await dialog.getByLabel('Name').fill('draft');
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await page.getByTitle('New channel').click();
    await expect(page.getByRole('dialog', { name: 'Create Channel' }).getByLabel('Name')).toHaveValue('draft');
  });
});
