// A channel with a long name and description must not push the header's buttons out of a
// small window: the log-out button is the only way out in the narrow layout.
import { test, expect } from './support/service';
import { account, channelItem, openAs } from './support/chat';
import { rgbPixels } from './support/pixels';

const NAME = 'Quarterly-planning-and-retrospective-discussion-for-the-whole-engineering-org';

test('the channel header keeps every button in reach with a long channel name', async ({ browser, service, request }) => {
  const bob = account(service, 'Bob');
  const created = await request.post(service.url + '/api/v1/channels', {
    headers: { 'X-API-Key': bob.key },
    data: { name: NAME, type: 'public', description: 'A long description of what this channel is for, and why it exists' },
  });
  expect(created.ok()).toBe(true);
  const page = await openAs(browser, service, bob);
  await channelItem(page, NAME).click();
  const header = page.locator('.chat-header');
  await expect(header.locator('.channel-name-btn')).toHaveText(NAME);

  for (const [width, height] of [
    [1200, 800],
    [800, 600],
    [420, 800],
  ] as const) {
    await test.step(`${width} × ${height}: every header button lies inside the window`, async () => {
      await page.setViewportSize({ width, height });
      if (await page.locator('.sidebar').isVisible()) {
        if (width <= 768) await page.getByRole('button', { name: 'Hide sidebar' }).click();
      }
      const buttons = header.locator('button:visible');
      await expect(buttons.last()).toBeVisible();
      for (const b of await buttons.all()) {
        const box = (await b.boundingBox())!;
        expect(box.x, await b.getAttribute('title') ?? 'name').toBeGreaterThanOrEqual(0);
        expect(box.x + box.width, await b.getAttribute('title') ?? 'name').toBeLessThanOrEqual(width);
      }
      // The name gives up room, but stays readable.
      expect((await header.locator('.channel-name-btn').boundingBox())!.width).toBeGreaterThan(40);
    });
  }

  await test.step('420 px: the composer\'s placeholder keeps the long name to its one line', async () => {
    const input = page.locator('.message-input');
    await expect(input).toHaveAttribute('placeholder', `Message #${NAME}...`);
    const field = (await input.boundingBox())!;
    const path = test.info().outputPath('composer.png');
    await page.screenshot({ path });
    // The band under the first line of text, inside the field's border: nothing drawn there.
    const top = Math.round(field.y + field.height - 13);
    const band = await rgbPixels(path, { x: Math.round(field.x) + 2, y: top, width: Math.round(field.width) - 4, height: 10 });
    let drawn = 0;
    for (let i = 0; i < band.data.length; i += 3) {
      if (Math.max(band.data[i], band.data[i + 1], band.data[i + 2]) > 0x30) drawn++;
    }
    expect(drawn).toBe(0);
  });

  await test.step('420 px: a short name such as "general" is shown whole', async () => {
    await page.getByRole('button', { name: 'Show sidebar' }).click();
    await channelItem(page, 'general').click();
    const name = header.locator('.channel-name-btn');
    await expect(name).toHaveText('general');
    const room = await name.evaluate((e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      const style = getComputedStyle(e);
      const inner = e.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return inner - range.getBoundingClientRect().width;
    });
    expect(room).toBeGreaterThanOrEqual(0);
  });

  await test.step('420 px: the log-out button in the header works', async () => {
    await header.getByRole('button', { name: 'Log out' }).click();
    await expect(page.locator('.login-container')).toBeVisible();
  });
});
