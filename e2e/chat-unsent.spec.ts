// A message written while the service is down is never shown as sent; Retry delivers it once.
import { account, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

const TEXT = 'Written while the service was away';

test('stopping the service leaves the message unsent, and Retry after the restart delivers it once', async ({
  browser,
  service,
}) => {
  const page = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(page, 'random');
  const status = page.locator('.user-info .user-status');
  await expect(status).toHaveText('Online');

  await test.step('the service goes away', async () => {
    await service.stop();
    await expect(status).toHaveText('Reconnecting...');
    // The one word about the connection is read in full, beside all of the card's controls.
    await expect.poll(() => status.evaluate((el) => el.scrollWidth - el.clientWidth)).toBe(0);
    await expect(status).toBeInViewport({ ratio: 1 });
  });

  await test.step('a message sent now is marked as not sent, with its text kept', async () => {
    await send(page, TEXT);
    const row = rowsWithText(page, TEXT);
    await expect(row).toHaveClass(/unsent/);
    await expect(row.locator('.unsent-note')).toContainText('Not sent');
    await expect(row.getByRole('button', { name: 'Retry' })).toBeVisible();
    await expect(row.getByRole('button', { name: 'Discard' })).toBeVisible();
  });

  await test.step('after the restart the page reconnects and the copy is still waiting', async () => {
    await service.restart();
    await expect(status).toHaveText('Online', { timeout: 40_000 });
    await expect(rowsWithText(page, TEXT)).toHaveClass(/unsent/);
  });

  await test.step('Retry delivers it, once', async () => {
    await rowsWithText(page, TEXT).getByRole('button', { name: 'Retry' }).click();
    await expect(page.locator('.messages .message.unsent, .messages .message.pending')).toHaveCount(0);
    await expect(rowsWithText(page, TEXT)).toHaveCount(1);
    // Another reader, and a fresh history, see it exactly once.
    const carol = await openAs(browser, service, account(service, 'Carol'));
    await openChannel(carol, 'random');
    await expect(rowsWithText(carol, TEXT)).toHaveCount(1);
    await page.reload();
    await openChannel(page, 'random');
    await expect(rowsWithText(page, TEXT)).toHaveCount(1);
  });
});
