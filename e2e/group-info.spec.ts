// The owner of a private group renames it and adds and removes a member, who sees the group
// come and go; a leave the service refuses keeps the group.
import { test, expect } from './support/service';
import { account, channelItem, openAs, openChannel } from './support/chat';

test('an owner manages a private group while its new member watches', async ({ browser, service }) => {
  const alice = await openAs(browser, service, account(service, 'Alice'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  const panel = alice.locator('.settings-panel');
  const member = (name: string) => panel.locator('.settings-member', { hasText: name });

  await test.step('Alice opens Group Info of core-team from the header', async () => {
    await openChannel(alice, 'core-team');
    await expect(channelItem(carol, 'core-team')).toHaveCount(0);
    await alice.getByRole('button', { name: 'Manage group' }).click();
    await expect(panel.getByRole('heading', { name: 'Group Info' })).toBeVisible();
    await expect(panel.locator('.settings-type-value')).toHaveText('Private');
    await expect(member('Alice').locator('.settings-member-role')).toHaveText('owner');
    await expect(panel.locator('.settings-members-count')).toHaveText('2');
  });

  await test.step('she renames it; the header and the list follow', async () => {
    await panel.locator('.settings-name').click();
    await panel.locator('.settings-name-input').fill('  inner-circle ');
    await panel.locator('.settings-name-input').press('Enter');
    await expect(panel.locator('.settings-name')).toHaveText(/^inner-circle/);
    await expect(alice.locator('.chat-header .channel-name-btn')).toHaveText('inner-circle');
    await expect(channelItem(alice, 'inner-circle')).toHaveCount(1);
  });

  await test.step('she finds Carol by name and adds her; Carol sees the group appear', async () => {
    await panel.getByPlaceholder('Add member...').pressSequentially('Car');
    const result = panel.locator('.settings-add-result', { hasText: 'Carol' });
    await expect(result).toHaveCount(1);
    // People already in the group are never offered.
    await panel.getByPlaceholder('Add member...').fill('Bo');
    await expect(panel.locator('.settings-add-result')).toHaveCount(0);
    await panel.getByPlaceholder('Add member...').fill('Carol');
    await result.click();
    await expect(member('Carol')).toHaveCount(1);
    await expect(panel.locator('.settings-members-count')).toHaveText('3');
    await expect(channelItem(carol, 'inner-circle')).toHaveCount(1);
  });

  await test.step('Carol opens the group and starts a message to it', async () => {
    await openChannel(carol, 'inner-circle');
    await carol.locator('.message-input').fill('only for the circle');
  });

  await test.step('her own row offers nothing; Carol\'s offers removal, which Carol sees', async () => {
    await member('Alice').click();
    await expect(panel.locator('.settings-member-action')).toHaveCount(0);
    await member('Carol').click();
    await panel.getByRole('button', { name: 'Remove from channel' }).click();
    await expect(member('Carol')).toHaveCount(0);
    await expect(channelItem(carol, 'inner-circle')).toHaveCount(0);
  });

  await test.step('Carol\'s text waits for her to choose a channel instead of going to another one', async () => {
    await expect(carol.locator('.chat-header h2')).toHaveText('Select a channel');
    await expect(carol.locator('.message-input')).toHaveCount(0);
    await openChannel(carol, 'general');
    await expect(carol.locator('.message-input')).toHaveValue('only for the circle');
  });

  await test.step('a leave the service refuses keeps the group and says so', async () => {
    await alice.route('**/api/v1/members/*', (route) =>
      route.request().method() === 'DELETE'
        ? route.fulfill({ status: 403, contentType: 'application/json', body: '{"error":"Not now"}' })
        : route.fallback(),
    );
    alice.once('dialog', (d) => void d.accept());
    await panel.getByRole('button', { name: 'Leave Group' }).click();
    await expect(panel.getByRole('alert')).toHaveText('This channel could not be left.');
    await expect(channelItem(alice, 'inner-circle')).toHaveCount(1);
    await expect(alice.locator('.chat-header .channel-name-btn')).toHaveText('inner-circle');
  });

  await test.step('the back arrow closes the panel', async () => {
    await panel.getByRole('button', { name: 'Back' }).click();
    await expect(panel).toHaveCount(0);
  });
});
