// A user creates a bot, copies its key, and a program logs in with that key over the realtime
// protocol and posts a message the user sees.
import WebSocket from 'ws';
import { test, expect } from './support/service';
import { account, openAs, openChannel, rowsWithText } from './support/chat';
import { RealtimeClient, type SocketConstructor } from '../page/wire/realtime-client';
import { wsAddress } from '../page/wire/address';

test('a bot made in My Bots logs in with its copied key and posts', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Bob'));
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.url });
  const panel = page.locator('.bot-panel');
  let key = '';

  await test.step('Bob opens My Bots from his user area: none yet', async () => {
    await openChannel(page, 'general');
    await page.getByRole('button', { name: 'My Bots' }).click();
    await expect(panel.locator('.bot-count')).toHaveText('0/5');
    await expect(panel.locator('.bot-list')).toHaveText('No bots yet. Create one below!');
    await expect(panel.getByRole('button', { name: 'Create' })).toBeDisabled();
  });

  await test.step('he creates "weather"; its key is masked', async () => {
    await panel.getByPlaceholder('Bot name...').fill('  weather  ');
    await panel.getByPlaceholder('Bot name...').press('Enter');
    await expect(panel.locator('.bot-item .bot-name')).toHaveText(['weather']);
    await expect(panel.locator('.bot-count')).toHaveText('1/5');
    await expect(panel.getByPlaceholder('Bot name...')).toHaveValue('');
    await expect(panel.locator('.api-key-btn')).toHaveText(/^•+$/);
  });

  await test.step('a click copies the whole key and confirms on the button', async () => {
    await panel.getByTitle('Click to copy API key').click();
    await expect(panel.locator('.api-key-btn')).toHaveText('✓ Copied!');
    key = await page.evaluate(() => navigator.clipboard.readText());
    expect(key).toMatch(/^td_[0-9a-f]{48}$/);
    await expect(panel).not.toContainText(key);
    await expect(panel.locator('.api-key-btn')).toHaveText(/^•+$/);
  });

  await test.step('a program logs in with the key over the realtime protocol and posts in general', async () => {
    await panel.getByRole('button', { name: 'Close' }).click();
    await expect(panel).toHaveCount(0);
    const bot = new RealtimeClient(wsAddress(service.url), { WebSocket: WebSocket as unknown as SocketConstructor });
    try {
      const me = await new Promise<Record<string, unknown>>((resolve, reject) => {
        bot.on('connected', (info) => resolve(info as Record<string, unknown>));
        bot.on('authError', (body) => reject(new Error(`refused: ${JSON.stringify(body)}`)));
        bot.connect(key);
      });
      expect(me.user_name).toBe('weather');
      bot.joinChannel('general');
      expect(bot.sendMessage('general', 'Sunny, 21 °C')).toBe(true);
      await expect(rowsWithText(page, 'Sunny, 21 °C')).toHaveCount(1);
      await expect(
        page.locator('.messages .message', { has: page.locator('.text', { hasText: 'Sunny, 21 °C' }) }).locator('.sender'),
      ).toHaveText('weather');
    } finally {
      bot._intentionalClose = true;
      bot.disconnect();
    }
  });

  await test.step('names typed one after the other at the keyboard make one bot each', async () => {
    await page.getByRole('button', { name: 'My Bots' }).click();
    await panel.getByPlaceholder('Bot name...').click();
    await page.keyboard.type('news');
    await page.keyboard.press('Enter');
    await expect(panel.locator('.bot-item .bot-name')).toHaveText(['weather', 'news']);
    await page.keyboard.type('stocks');
    await page.keyboard.press('Enter');
    await expect(panel.locator('.bot-item .bot-name')).toHaveText(['weather', 'news', 'stocks']);
    await expect(panel.locator('.bot-count')).toHaveText('3/5');
  });

  await test.step('two long names alike up to their last words show whole, so the right one can be deleted', async () => {
    const stem = 'Nightly build reporter for the release branch of the project';
    for (const name of [`${stem} one`, `${stem} two`]) {
      await panel.getByPlaceholder('Bot name...').fill(name);
      await panel.getByPlaceholder('Bot name...').press('Enter');
      await expect(panel.locator('.bot-item .bot-name', { hasText: name })).toHaveCount(1);
    }
    await expect(panel.locator('.bot-count')).toHaveText('5/5');
    for (const name of await panel.locator('.bot-item .bot-name').all()) {
      // Nothing of the name is cut off, and it stays within the panel.
      const cut = await name.evaluate(
        (el) => el.scrollWidth > el.clientWidth || el.getBoundingClientRect().right > el.closest('.bot-panel')!.getBoundingClientRect().right,
      );
      expect(cut).toBe(false);
    }
  });
});
