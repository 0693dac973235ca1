// Who is here: the online panel groups the channel's members and follows people coming and
// going, and the typing line shows who writes until their message arrives or they leave.
import { account, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('the online panel follows presence live, and the typing line ends with the message', async ({ browser, service }) => {
  const bobPage = await openAs(browser, service, account(service, 'Bob'));
  const alicePage = await openAs(browser, service, account(service, 'Alice'));
  await openChannel(bobPage, 'general');
  await openChannel(alicePage, 'general');
  const panel = bobPage.locator('aside.online-panel');

  await test.step('"Online users" opens the panel with the members by status', async () => {
    await bobPage.getByRole('button', { name: 'Online users' }).click();
    await expect(panel.locator('.online-header')).toHaveText(['Online — 2', 'Offline — 1']);
    // The channel has a pin: its bar must not cover the panel's first heading.
    await expect(bobPage.locator('.pin-banner')).toBeVisible();
    await panel.locator('.online-header').first().click({ trial: true, timeout: 2000 });
    await expect(panel.locator('.online-header.offline-header')).toHaveText('Offline — 1');
    await expect(panel.locator('.online-user .online-name')).toHaveText(['Alice', 'Bob', 'Carol']);
    await expect(panel.locator('.presence-dot.online')).toHaveCount(2);
    await expect(panel.locator('.online-user', { hasText: 'Carol' }).locator('.presence-dot')).toHaveClass('presence-dot offline');
  });

  await test.step('Alice typing shows on Bob\'s timeline, and her message ends it at once', async () => {
    await alicePage.locator('.message-input').pressSequentially('on my way', { delay: 20 });
    await expect(bobPage.locator('.typing-indicators .typing-text')).toHaveText('Alice is typing...');
    await alicePage.locator('.message-input').press('Enter');
    await expect(bobPage.locator('.messages .message', { hasText: 'on my way' })).toHaveCount(1);
    await expect(bobPage.locator('.typing-indicators')).toHaveCount(0);
  });

  await test.step('when Alice leaves, the open panel moves her to Offline with a last-seen line', async () => {
    // She leaves in the middle of a message: she is no longer typing either.
    // (She keeps typing until her next signal goes out: one goes every 3 s at most.)
    await expect(async () => {
      await alicePage.locator('.message-input').press('b');
      await expect(bobPage.locator('.typing-indicators .typing-text')).toHaveText('Alice is typing...', { timeout: 500 });
    }).toPass();
    await alicePage.context().close();
    await expect(bobPage.locator('.typing-indicators')).toHaveCount(0, { timeout: 3000 });
    await expect(panel.locator('.online-header')).toHaveText(['Online — 1', 'Offline — 2']);
    const alice = panel.locator('.online-user', { hasText: 'Alice' });
    await expect(alice.locator('.presence-dot')).toHaveClass('presence-dot offline');
    await expect(alice.locator('.last-seen-text')).toHaveText('last seen just now');
    await bobPage.screenshot({ path: test.info().outputPath('online-panel.png') });
  });

  await test.step('"Online users" closes the panel again', async () => {
    await bobPage.getByRole('button', { name: 'Online users' }).click();
    await expect(panel).toHaveCount(0);
  });
});
