import { test, expect } from './support/service';
import { keepToService } from './support/login';

test('an unreachable service shows "Connecting..." for 5 s, then the form without a message', async ({
  page,
  service,
}) => {
  const bob = service.accounts[1];
  await keepToService(page, service.url);
  await page.clock.install();

  await test.step('the page is loaded, then the service goes away', async () => {
    await page.goto(service.url + '/');
    await page.getByRole('button', { name: 'API Key' }).click();
    await service.stop();
    // From here on the page's time moves only when the journey moves it.
    await page.clock.pauseAt(Date.now() + 60_000);
  });

  await test.step('connecting shows the busy button', async () => {
    await page.getByLabel('API Key').fill(bob.key);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await expect(page.getByRole('button', { name: 'Connecting...' })).toBeDisabled();
  });

  await test.step('just before 5 s it is still busy', async () => {
    await page.clock.runFor(4900);
    await expect(page.getByRole('button', { name: 'Connecting...' })).toBeDisabled();
  });

  await test.step('at 5 s the form is back, with no message', async () => {
    await page.clock.runFor(100);
    await expect(page.getByRole('button', { name: 'Connect', exact: true })).toBeEnabled();
    await expect(page.locator('.login-container .error')).toHaveCount(0);
    await expect(page.locator('.logout-btn')).toHaveCount(0);
  });
});
