import { test, expect } from './support/service';
import { keepToService, storedKeys } from './support/login';

test('a wrong API key shows the service\'s reason and stays on the login view', async ({ page, service }) => {
  await keepToService(page, service.url);

  await test.step('submit a key the service does not know', async () => {
    await page.goto(service.url + '/');
    await page.getByRole('button', { name: 'API Key' }).click();
    await page.getByLabel('API Key').fill('td_not_a_real_key');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
  });

  await test.step('the error box shows the reason and the form is usable again', async () => {
    await expect(page.locator('.login-container .error')).toHaveText('Invalid API key');
    await expect(page.getByRole('button', { name: 'Connect', exact: true })).toBeEnabled();
    await expect(page.locator('.logout-btn')).toHaveCount(0);
  });

  await test.step('the typed key stays stored, as for any failure other than a pending account', async () => {
    expect((await storedKeys(page)).td_apikey).toBe('td_not_a_real_key');
  });
});
