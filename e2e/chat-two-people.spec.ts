// Two people chat in real time: first in a shared channel, then in a direct message one of them starts.
import { account, channelItem, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('two people chat in a channel and in a new direct message', async ({ browser, service }) => {
  const bob = account(service, 'Bob');
  const carol = account(service, 'Carol');
  const bobPage = await openAs(browser, service, bob);
  const carolPage = await openAs(browser, service, carol);

  await test.step('both open the same channel', async () => {
    await openChannel(bobPage, 'random');
    await openChannel(carolPage, 'random');
    // Choosing a channel puts the keyboard in the composer.
    await expect(bobPage.locator('.message-input')).toBeFocused();
  });

  await test.step('a message reaches the other side at once, and the sender sees it once', async () => {
    await send(bobPage, 'Hello Carol, lunch at noon?');
    await expect(rowsWithText(carolPage, 'Hello Carol, lunch at noon?')).toHaveCount(1);
    await expect(rowsWithText(bobPage, 'Hello Carol, lunch at noon?')).toHaveCount(1);
    // The echo replaced the local copy.
    await expect(bobPage.locator('.messages .message.pending')).toHaveCount(0);
  });

  await test.step('the answer comes back the same way', async () => {
    await send(carolPage, 'Sure, see you **there**');
    const row = rowsWithText(bobPage, 'Sure, see you there');
    await expect(row).toHaveCount(1);
    await expect(row.locator('.text strong')).toHaveText('there');
    await expect(row.locator('.sender')).toHaveText('Carol');
  });

  await test.step('Bob starts a direct message with Carol by her id', async () => {
    await bobPage.getByTitle('New DM').click();
    const dialog = bobPage.getByRole('dialog', { name: 'New Direct Message' });
    await dialog.getByPlaceholder('User ID (e.g. user_abc123...)').fill(carol.id);
    await dialog.getByRole('button', { name: 'Start Chat' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(bobPage.locator('.chat-header h2')).toHaveText('Carol');
    await send(bobPage, 'Just between us: the demo is on Friday');
    await expect(rowsWithText(bobPage, 'Just between us: the demo is on Friday')).toHaveCount(1);
  });

  await test.step('Carol sees the new conversation with one unread message and opens it', async () => {
    const dm = carolPage.locator('.sidebar .channel-item', { hasText: '💬' }).filter({ has: carolPage.locator('.unread-badge') });
    await expect(dm.locator('.unread-badge')).toHaveText('1');
    await dm.click();
    await expect(rowsWithText(carolPage, 'Just between us: the demo is on Friday')).toHaveCount(1);
    await expect(dm.locator('.unread-badge')).toHaveCount(0);
    await send(carolPage, 'Noted 👍');
    await expect(rowsWithText(bobPage, 'Noted 👍')).toHaveCount(1);
  });

  // The shared channel saw none of the private conversation.
  await openChannel(carolPage, 'random');
  await expect(rowsWithText(carolPage, 'Just between us: the demo is on Friday')).toHaveCount(0);
  await expect(channelItem(carolPage, 'random')).toHaveClass(/active/);
});
