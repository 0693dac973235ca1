import { test as base, expect, startService, type RunningService } from './support/service';
import { keepToService, storedKeys } from './support/login';

const test = base.extend<{ service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService({ args: ['--require-approval'] });
    await use(service);
    await service.dispose();
  },
});

test('an account awaiting approval shows the pending text and forgets the key', async ({ page, service }) => {
  const dave = service.accounts.find((a) => a.pending);
  expect(dave, 'the demo seed has a person awaiting approval').toBeDefined();
  await keepToService(page, service.url);

  await test.step('log in with the pending account\'s key', async () => {
    await page.goto(service.url + '/');
    await page.getByRole('button', { name: 'API Key' }).click();
    await page.getByLabel('API Key').fill(dave!.key);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
  });

  await test.step('the pending text shows and the form is usable again', async () => {
    await expect(page.locator('.login-container .error')).toHaveText(
      '⏳ Your account is pending admin approval. Please wait.',
    );
    await expect(page.getByRole('button', { name: 'Connect', exact: true })).toBeEnabled();
    await expect(page.locator('.logout-btn')).toHaveCount(0);
  });

  await test.step('the key is forgotten, the server is kept', async () => {
    const stored = await storedKeys(page);
    expect(stored.td_apikey).toBeUndefined();
    expect(stored.td_server).toBe(service.url);
  });

  await test.step('the next start waits for the user', async () => {
    const sockets: string[] = [];
    page.on('websocket', (ws) => sockets.push(ws.url()));
    await page.reload();
    await page.getByRole('button', { name: 'API Key' }).click();
    await expect(page.getByLabel('API Key')).toHaveValue('');
    await expect(page.locator('.loading-text')).toHaveCount(0);
    expect(sockets).toEqual([]);
  });
});
