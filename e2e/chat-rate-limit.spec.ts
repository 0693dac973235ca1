// Messages that the service refuses for coming too fast say so, with Retry, rather than staying
// "pending", also on a slow link where several wait at once; those it took show as sent, each once.
import { account, openAs, openChannel, rowsWithText, send } from './support/chat';
import { test as base, expect, startService, type RunningService } from './support/service';

// One request a second per connection, in bursts of a few: a quick run of sends outruns it.
const test = base.extend<{ service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService({ args: ['--connection-rate', '1'] });
    await use(service);
    await service.dispose();
  },
});

const TEXTS = Array.from({ length: 8 }, (_, i) => `Quick message ${i + 1}`);

test('sends refused by the rate limit show as not sent, with Retry that delivers them once', async ({
  browser,
  service,
}) => {
  // A slow link: the service's answers come half a second late, so several sends wait at once.
  const page = await openAs(browser, service, account(service, 'Bob'), (context) =>
    context.routeWebSocket(/\/ws$/, (ws) => {
      const server = ws.connectToServer();
      server.onMessage((frame) => setTimeout(() => ws.send(frame), 500));
    }),
  );
  await openChannel(page, 'random');
  const waiting = page.locator('.messages .message.pending');
  const refused = page.locator('.messages .message.unsent');

  await test.step('a quick run of sends: none stays pending, the refused ones say why', async () => {
    for (const text of TEXTS) await send(page, text);
    await expect(waiting).toHaveCount(0);
    await expect(refused.first()).toBeVisible();
    await expect(refused.first().locator('.unsent-note')).toContainText('Not sent: Too many requests; slow down');
    for (const text of TEXTS) await expect(rowsWithText(page, text)).toHaveCount(1);
  });

  await test.step('Retry, at a slower pace, delivers each of them once', async () => {
    await expect(async () => {
      const retry = refused.first().getByRole('button', { name: 'Retry' });
      if (await retry.isVisible()) await retry.click();
      await expect(waiting).toHaveCount(0);
      await expect(refused).toHaveCount(0, { timeout: 1500 });
    }).toPass({ timeout: 40_000, intervals: [1500] });
    for (const text of TEXTS) await expect(rowsWithText(page, text)).toHaveCount(1);
    await page.reload();
    await openChannel(page, 'random');
    for (const text of TEXTS) await expect(rowsWithText(page, text)).toHaveCount(1);
  });
});
