// A channel whose history cannot be fetched says so, rather than looking empty, and fetches it on request.
import { account, channelItem, openAs } from './support/chat';
import { expect, test } from './support/service';

test('a channel whose first page fails says so and loads on Try again', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'));
  await expect(page.locator('.messages .message').first()).toBeVisible();
  const notice = page.locator('.messages [role=status]');

  await test.step('the history request of "random" fails once: the timeline says so, not "No messages yet"', async () => {
    let failures = 1;
    await page.route(/\/channels\/random\/messages\?/, (route) => (failures-- > 0 ? route.abort() : route.continue()));
    await channelItem(page, 'random').click();
    await expect(notice).toContainText('History could not be loaded');
    await expect(page.locator('.messages .empty-state')).toHaveCount(0);
  });

  await test.step('Try again brings the channel\'s messages and the notice goes', async () => {
    await notice.getByRole('button', { name: 'Try again' }).click();
    await expect(page.locator('.messages .message').first()).toBeVisible();
    await expect(notice).toHaveCount(0);
  });
});
