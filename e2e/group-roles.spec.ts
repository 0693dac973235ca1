// An owner, an admin and a plain member in one private group, each with Group Info open: what
// one of them changes, the others see at once; what the service refuses, nobody sees happen.
import { account, channelItem, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('owner, admin and member watch each other change a group', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  const alice = await openAs(browser, service, account(service, 'Alice'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  const panel = (page: typeof bob) => page.locator('.settings-panel');
  const member = (page: typeof bob, name: string) => panel(page).locator('.settings-member', { hasText: name });

  await test.step('Bob creates a private group and adds Alice and Carol', async () => {
    await bob.getByTitle('New channel').click();
    const dialog = bob.getByRole('dialog', { name: 'Create Channel' });
    await dialog.getByText('🔒 Private').click();
    await bob.getByRole('dialog', { name: 'Create Group' }).getByLabel('Name').fill('trio');
    await bob.getByRole('dialog', { name: 'Create Group' }).getByRole('button', { name: 'Create Group' }).click();
    await expect(bob.locator('.chat-header .channel-name-btn')).toHaveText('trio');
    await bob.getByRole('button', { name: 'Manage group' }).click();
    for (const name of ['Alice', 'Carol']) {
      await panel(bob).getByPlaceholder('Add member...').fill(name);
      await panel(bob).locator('.settings-add-result', { hasText: name }).click();
      await expect(member(bob, name)).toHaveCount(1);
    }
  });

  await test.step('each opens Group Info: the creator and the admin carry the owner badge', async () => {
    for (const page of [alice, carol]) {
      await openChannel(page, 'trio');
      await page.getByRole('button', { name: 'Manage group' }).click();
      await expect(panel(page).locator('.settings-members-count')).toHaveText('3');
    }
    await expect(member(carol, 'Bob').locator('.settings-member-role')).toHaveText('owner');
    await expect(member(carol, 'Alice').locator('.settings-member-role')).toHaveText('owner');
    await expect(member(carol, 'Carol').locator('.settings-member-role')).toHaveCount(0);
  });

  await test.step('Carol renames the group; the headers and open panels of the others follow', async () => {
    await panel(carol).locator('.settings-name').click();
    await panel(carol).locator('.settings-name-input').fill('crew');
    await panel(carol).locator('.settings-name-input').press('Enter');
    for (const page of [bob, alice]) {
      await expect(page.locator('.chat-header .channel-name-btn')).toHaveText('crew');
      await expect(panel(page).locator('.settings-name')).toHaveText(/^crew/);
      await expect(page.getByPlaceholder('Message #crew...')).toBeVisible();
    }
  });

  await test.step('Carol may not remove the owner: Bob stays, for her and for him', async () => {
    await member(carol, 'Bob').click();
    await panel(carol).getByRole('button', { name: 'Remove from channel' }).click();
    await expect(member(carol, 'Bob')).toHaveCount(1);
    await expect(panel(carol).locator('.settings-members-count')).toHaveText('3');
    await expect(channelItem(bob, 'crew')).toHaveCount(1);
  });

  await test.step('the admin removes Carol: she leaves the group, and the owner\'s open panel drops her', async () => {
    await member(alice, 'Carol').click();
    await panel(alice).getByRole('button', { name: 'Remove from channel' }).click();
    await expect(member(alice, 'Carol')).toHaveCount(0);
    await expect(member(bob, 'Carol')).toHaveCount(0);
    await expect(panel(bob).locator('.settings-members-count')).toHaveText('2');
    await expect(channelItem(carol, 'crew')).toHaveCount(0);
    await expect(panel(carol)).toHaveCount(0);
    await expect(carol.locator('.chat-header .channel-name-btn')).not.toHaveText('crew');
  });
});
