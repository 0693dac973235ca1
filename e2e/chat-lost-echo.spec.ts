// A message the service stored, whose echo was lost when the connection dropped, is shown once
// as sent when its channel is opened again, not beside a "not sent" copy that Retry would post twice.
import { account, openAs, openChannel, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

const TEXT = 'Stored, but the echo was lost';

test('a message whose echo was lost in a drop shows once, as sent, when its channel is opened', async ({
  browser,
  service,
}) => {
  let dropEcho = true;
  let letThrough = () => {};
  const reconnect = new Promise<void>((resolve) => (letThrough = resolve));
  const page = await openAs(browser, service, account(service, 'Bob'), async (context) => {
    await context.clock.install();
    await context.routeWebSocket(/\/ws$/, async (ws) => {
      // The connection after the drop waits until the user has moved to another channel.
      if (!dropEcho) await reconnect;
      const server = ws.connectToServer();
      server.onMessage((frame) => {
        if (dropEcho && typeof frame !== 'string' && frame.includes(Buffer.from(TEXT))) {
          dropEcho = false;
          void ws.close();
          return;
        }
        ws.send(frame);
      });
    });
  });
  const status = page.locator('.user-info .user-status');

  await test.step('the echo of a message sent in random is lost with the connection', async () => {
    await openChannel(page, 'random');
    await send(page, TEXT);
    await expect(status).toHaveText('Reconnecting...');
  });

  await test.step('the page reconnects while general is open, and the copy has had its time', async () => {
    await openChannel(page, 'general');
    letThrough();
    await expect(status).toHaveText('Online', { timeout: 20_000 });
    await page.clock.runFor(10_000);
  });

  await test.step('random shows the message once, as sent', async () => {
    await openChannel(page, 'random');
    await expect(rowsWithText(page, TEXT)).toHaveCount(1);
    await expect(page.locator('.messages .message.unsent, .messages .message.pending')).toHaveCount(0);
  });
});
