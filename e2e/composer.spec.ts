import { openAs } from './support/chat';
import { expect, test } from './support/service';

test('writing with a mention and an emoji reaches the other person', async ({ browser, service }, info) => {
  const [alice, bob] = service.accounts;
  const a = await openAs(browser, service, alice);
  const b = await openAs(browser, service, bob);
  const input = a.locator('.message-input');

  await test.step('an @ opens the member list; Enter puts the chosen name in', async () => {
    await input.click();
    await input.pressSequentially('Hi @bo');
    await expect(a.locator('.mention-popup .mention-item.active')).toHaveText(/Bob/);
    await a.screenshot({ path: info.outputPath('mention-popup.png') });
    await input.press('Enter');
    await expect(input).toHaveValue('Hi @Bob ');
    await expect(a.locator('.mention-popup')).toHaveCount(0);
  });

  await test.step('an emoji from the picker goes in at the caret', async () => {
    await input.pressSequentially('look ');
    await a.getByRole('button', { name: 'Emoji' }).click();
    await a.getByRole('tab', { name: 'Gestures' }).click();
    await a.locator('.emoji-cell', { hasText: '👍' }).click();
    await expect(input).toHaveValue('Hi @Bob look 👍');
    await expect(input).toBeFocused();
    await a.screenshot({ path: info.outputPath('emoji-picker.png') });
    await a.getByRole('button', { name: 'Close' }).click();
  });

  await test.step('Enter sends; the other side sees the mention as meant for them', async () => {
    await input.press('Enter');
    await expect(input).toHaveValue('');
    const row = b.locator('.messages .message', { hasText: 'Hi @Bob look 👍' });
    await expect(row.locator('.mention.mention-self')).toHaveText('@Bob');
    await expect(a.locator('.messages .message').last()).toContainText('Hi @Bob look 👍');
  });

  await test.step('a multi-line message keeps its lines; Shift+Enter does not send', async () => {
    await input.pressSequentially('first line');
    await input.press('Shift+Enter');
    await input.pressSequentially('second **line**');
    await expect(input).toHaveValue('first line\nsecond **line**');
    await input.press('Enter');
    const text = b.locator('.messages .message .text').last();
    await expect(text).toHaveText('first line\nsecond line');
    await expect(text.locator('strong')).toHaveText('line');
    await b.screenshot({ path: info.outputPath('received.png') });
  });

  await test.step('the text area grows with its lines up to 150 px, and shrinks as lines go and after a send', async () => {
    const height = () => input.evaluate((el) => el.getBoundingClientRect().height);
    const single = await height();
    // The buttons beside the box stay at its foot, where the last line is written.
    const buttonTops = () =>
      Promise.all(['.gif-btn', '.emoji-input-btn', '.send-btn'].map((s) => a.locator(s).evaluate((el) => el.getBoundingClientRect().top)));
    const footing = await buttonTops();
    await input.pressSequentially('one');
    await input.press('Shift+Enter');
    await input.pressSequentially('two');
    expect(await height()).toBeGreaterThan(single);
    // Deleting the second line gives the room back; typing it again takes it again.
    for (let i = 0; i < 4; i++) await input.press('Backspace');
    expect(await height()).toBe(single);
    await input.press('Shift+Enter');
    await input.pressSequentially('two');
    expect(await height()).toBeGreaterThan(single);
    for (let i = 0; i < 8; i++) {
      await input.press('Shift+Enter');
      await input.pressSequentially(`line ${i}`);
    }
    expect(await height()).toBe(150);
    expect(await buttonTops()).toEqual(footing);
    expect(await input.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    await input.press('Enter');
    await expect(input).toHaveValue('');
    expect(await height()).toBe(single);
  });

  await test.step('white space alone cannot be sent', async () => {
    await expect(a.locator('.send-btn')).toBeDisabled();
    await input.pressSequentially('   ');
    await expect(a.locator('.send-btn')).toBeDisabled();
  });
});
