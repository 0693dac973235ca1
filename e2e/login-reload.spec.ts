import { test, expect } from './support/service';
import { keepToService } from './support/login';

test('a reload logs in by itself, showing the busy state meanwhile', async ({ page, service }) => {
  const alice = service.accounts[0];
  await keepToService(page, service.url);

  await test.step('log in once with a key', async () => {
    await page.goto(service.url + '/');
    await page.getByRole('button', { name: 'API Key' }).click();
    await page.getByLabel('API Key').fill(alice.key);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await expect(page.locator('.logout-btn')).toBeVisible();
  });

  // Hold the next connection until the busy state has been seen.
  let letThrough = () => {};
  const gate = new Promise<void>((resolve) => (letThrough = resolve));
  await page.routeWebSocket(/\/ws$/, async (ws) => {
    await gate;
    ws.connectToServer();
  });

  await test.step('after a reload the login view is busy without any user action', async () => {
    await page.clock.install();
    await page.reload();
    await expect(page.locator('.loading-text')).toHaveText('Authenticating...');
    // Hold the page's time so the 5 s busy state cannot run out on a slow machine.
    await page.clock.pauseAt(Date.now() + 1000);
    await page.getByRole('button', { name: 'API Key' }).click();
    await expect(page.getByLabel('API Key')).toHaveValue(alice.key);
    await expect(page.getByRole('button', { name: 'Connecting...' })).toBeDisabled();
  });

  await test.step('once the connection goes through, the chat view appears', async () => {
    await page.clock.resume();
    letThrough();
    await expect(page.locator('.logout-btn')).toBeVisible();
    await expect(page.locator('.login-container')).toHaveCount(0);
  });
});
