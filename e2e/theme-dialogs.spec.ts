// The dialogs and quoted replies on the real components: the create-channel dialog's fields
// stack their labels over full-width inputs, the new direct message dialog takes its written
// colours, and a reply's quote does not pretend to be a control.
import { test, expect } from './support/service';
import { account, openAs, rowsWithText } from './support/chat';
import { speakerFor } from './support/speaker';

test('dialogs and reply quotes in the theme, on the real components', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Alice'));
  const style = (selector: string, property: string) =>
    page.locator(selector).first().evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), property);

  await test.step('create channel: 420 wide, labels above full-width fields, two type options', async () => {
    await page.getByRole('button', { name: 'New channel' }).click();
    const dialog = page.locator('.create-channel-modal');
    await expect(dialog).toBeVisible();
    const frame = (await dialog.boundingBox())!;
    expect(frame.width).toBe(420);
    const inner = frame.width - 2 * 24 - 2; // padding 24 and a 1 px line on each side
    for (const field of ['#cc-name', '#cc-desc']) {
      const input = (await page.locator(field).boundingBox())!;
      const label = (await page.locator('.create-channel-modal > label', { has: page.locator(field) }).boundingBox())!;
      expect(input.width, field).toBeCloseTo(inner, 0);
      // The label's text sits above its field, not beside it.
      expect(input.y, field).toBeGreaterThan(label.y + 10);
      expect(input.x, field).toBeCloseTo(label.x, 0);
    }
    const options = page.locator('.type-option');
    await expect(options).toHaveCount(2);
    const [a, b] = [(await options.nth(0).boundingBox())!, (await options.nth(1).boundingBox())!];
    expect(a.y).toBe(b.y);
    expect(a.width).toBeCloseTo(b.width, 0);
    // The type field is labelled over its options like the other fields; the options keep their case.
    const typeLabel = (await dialog.getByText('Type', { exact: true }).boundingBox())!;
    expect(a.y).toBeGreaterThan(typeLabel.y + 10);
    await expect(dialog.getByRole('radiogroup', { name: 'Type' })).toBeVisible();
    expect(await style('.type-option', 'text-transform')).toBe('none');
    await options.nth(1).click();
    // After its .15 s transition.
    await expect.poll(() => style('.type-option.selected', 'background-color')).toBe('rgb(26, 42, 74)');
    await expect.poll(() => style('.type-option.selected', 'border-top-color')).toBe('rgb(79, 140, 255)');
    expect((await page.locator('.create-btn').boundingBox())!.width).toBeCloseTo(inner, 0);
    await test.info().attach('create-channel', { body: await dialog.screenshot(), contentType: 'image/png' });
    await page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();
  });

  await test.step('new direct message: the written fallback colours show', async () => {
    await page.getByRole('button', { name: 'New DM' }).click();
    const dialog = page.locator('.modal');
    await expect(dialog).toBeVisible();
    expect(await style('.modal', 'background-color')).toBe('rgb(43, 45, 49)');
    expect(await style('.modal-input', 'background-color')).toBe('rgb(30, 31, 34)');
    expect(await style('.modal .btn-primary', 'background-color')).toBe('rgb(88, 101, 242)');
    expect((await dialog.boundingBox())!.width).toBe(420);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect(dialog).toBeHidden();
  });

  await test.step('a reply quotes its message without looking like a control', async () => {
    const bob = await speakerFor(service.url, account(service, 'Bob').key);
    try {
      const first = await bob.say('general', 'Is the deploy done?');
      await bob.say('general', 'It is, all green', Number(first.seq));
    } finally {
      bob.close();
    }
    const quote = rowsWithText(page, 'It is, all green').locator('.reply-preview');
    await expect(quote).toContainText('Is the deploy done?');
    expect(await quote.evaluate((e) => getComputedStyle(e).cursor)).toBe('auto');
  });
});
