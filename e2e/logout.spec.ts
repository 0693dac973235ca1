import { test, expect } from './support/service';
import { keepToService, storedKeys } from './support/login';

test('logout forgets the server and key, keeps the other stored keys, and stays logged out', async ({
  page,
  service,
}) => {
  const carol = service.accounts[2];
  const others = {
    td_user: '{"name":"Carol"}',
    td_muted: '{"general":true}',
    td_blocked: '["user_bob"]',
    td_push_dismissed: '1',
  };
  await keepToService(page, service.url);

  await test.step('log in with a key', async () => {
    await page.goto(service.url + '/');
    await page.evaluate((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, others);
    await page.getByRole('button', { name: 'API Key' }).click();
    await page.getByLabel('API Key').fill(carol.key);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await expect(page.locator('.logout-btn')).toBeVisible();
    await expect(page).toHaveTitle('tindrel');
  });

  // The chat view rewrites some of them from the service (the blocked list), so what logout
  // must keep is what they hold once logged in.
  let kept: Record<string, string> = {};
  await test.step('the other keys are there while logged in', async () => {
    // Carol has blocked nobody on the service, and the service's list wins.
    await expect.poll(async () => (await storedKeys(page)).td_blocked).toBe('[]');
    const stored = await storedKeys(page);
    kept = Object.fromEntries(Object.keys(others).map((k) => [k, stored[k]]));
    for (const k of Object.keys(others)) expect(kept[k], k).toBeDefined();
  });

  await test.step('log out', async () => {
    await page.locator('.logout-btn').click();
    await expect(page.locator('.login-card')).toBeVisible();
    // The chat view's title goes with it.
    await expect(page).toHaveTitle('tindrel — chat');
  });

  await test.step('td_server and td_apikey are gone, the other keys stay', async () => {
    const stored = await storedKeys(page);
    expect(stored.td_server).toBeUndefined();
    expect(stored.td_apikey).toBeUndefined();
    expect(stored).toMatchObject(kept);
  });

  await test.step('a reload shows the login view and does not log in', async () => {
    const sockets: string[] = [];
    page.on('websocket', (ws) => sockets.push(ws.url()));
    await page.reload();
    await expect(page.locator('.login-card')).toBeVisible();
    await page.getByRole('button', { name: 'API Key' }).click();
    await expect(page.getByLabel('API Key')).toHaveValue('');
    await expect(page.getByRole('button', { name: 'Connect', exact: true })).toBeDisabled();
    await expect(page.locator('.logout-btn')).toHaveCount(0);
    expect(sockets).toEqual([]);
  });
});
