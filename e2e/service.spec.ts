import { test, expect } from './support/service';

test('the local service serves the page and answers the API with a demo key', async ({ page, request, service }) => {
  const [alice, bob] = service.accounts;

  await test.step('the demo seed printed three accounts, one an admin', () => {
    expect(service.accounts.map((a) => a.name)).toEqual(['Alice', 'Bob', 'Carol']);
    expect(service.accounts.filter((a) => a.admin).map((a) => a.name)).toEqual(['Alice']);
  });

  await test.step('the page is served at /', async () => {
    await page.goto(service.url + '/');
    await expect(page).toHaveTitle('tindrel — chat');
  });

  await test.step('a demo key lists the channels; no key is refused', async () => {
    const ok = await request.get(service.url + '/api/v1/channels', { headers: { 'X-API-Key': bob.key } });
    expect(ok.status()).toBe(200);
    const names = ((await ok.json()) as { name: string }[]).map((c) => c.name);
    expect(names).toEqual(expect.arrayContaining(['general', 'random', 'core-team']));
    const refused = await request.get(service.url + '/api/v1/channels');
    expect(refused.status()).toBe(401);
  });

  await test.step('after a restart the same key still works and the history is kept', async () => {
    await service.restart();
    const res = await request.get(service.url + '/api/v1/channels/general/messages?limit=30&direction=older', {
      headers: { 'X-API-Key': alice.key },
    });
    expect(res.status()).toBe(200);
    const body = (await res.json()) as { messages: unknown[]; has_more: boolean };
    expect(body.messages).toHaveLength(30);
    expect(body.has_more).toBe(true);
  });
});
