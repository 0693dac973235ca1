import { test, expect } from './support/service';
import { keepToService, storedKeys } from './support/login';

test('an API key typed into the login form reaches the chat view', async ({ page, service }) => {
  const bob = service.accounts[1];
  await keepToService(page, service.url);

  await test.step('the login view opens on the Telegram tab', async () => {
    await page.goto(service.url + '/');
    await expect(page.locator('.login-card')).toBeVisible();
    await expect(page.locator('.tab.active')).toHaveText('Telegram Login');
    await expect(page.getByText('Sign in with your Telegram account')).toBeVisible();
  });

  await test.step('the API key tab offers the page origin as server and waits for a key', async () => {
    await page.getByRole('button', { name: 'API Key' }).click();
    await expect(page.locator('.tab.active')).toHaveText('API Key');
    await expect(page.getByLabel('Server')).toHaveValue(service.url);
    await expect(page.getByRole('button', { name: 'Connect', exact: true })).toBeDisabled();
    await page.getByLabel('API Key').fill('   ');
    await expect(page.getByRole('button', { name: 'Connect', exact: true })).toBeDisabled();
  });

  await test.step('a key with spaces around it connects', async () => {
    await page.getByLabel('API Key').fill(`  ${bob.key}  `);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await expect(page.locator('.logout-btn')).toBeVisible();
    await expect(page.locator('.login-container')).toHaveCount(0);
  });

  await test.step('the server and the trimmed key are remembered', async () => {
    const stored = await storedKeys(page);
    expect(stored.td_server).toBe(service.url);
    expect(stored.td_apikey).toBe(bob.key);
  });
});
