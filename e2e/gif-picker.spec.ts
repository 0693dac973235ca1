// Sending a GIF: the picker opens on the trending list, searches as the user pauses typing,
// and a chosen GIF goes out at once as a message of its own.
import { account, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('a GIF found by search is sent at once and seen by both', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(bob, 'random');
  await openChannel(carol, 'random');
  const picker = bob.locator('.gif-picker');
  const searches: string[] = [];
  bob.on('request', (r) => {
    if (r.url().includes('/api/v1/gifs/search')) searches.push(new URL(r.url()).searchParams.get('q') ?? '');
  });

  await test.step('the picker opens on the trending GIFs, with its credit line', async () => {
    await bob.locator('.message-input').fill('draft stays');
    await bob.getByRole('button', { name: 'Send GIF' }).click();
    await expect(picker.locator('.gif-item')).toHaveCount(20);
    await expect(picker.locator('.gif-powered')).toHaveText('Powered by Tenor');
    await expect(picker.getByPlaceholder('Search GIFs...')).toBeFocused();
  });

  let chosen = '';
  await test.step('typing searches once the typing pauses', async () => {
    await picker.getByPlaceholder('Search GIFs...').pressSequentially('cat', { delay: 50 });
    await expect(picker.locator('.gif-item').first()).toHaveAttribute('title', /cat/i);
    expect(searches).toEqual(['cat']);
    await picker.getByPlaceholder('Search GIFs...').fill('no such gif anywhere');
    await expect(picker.locator('.gif-grid')).toHaveText('No GIFs found');
    await picker.getByPlaceholder('Search GIFs...').fill('cat');
    const first = picker.locator('.gif-item').first();
    await expect(first).toHaveAttribute('title', /cat/i);
    chosen = (await first.locator('img').getAttribute('src')) ?? '';
    await first.click();
  });

  await test.step('the chosen GIF is a message for both; the picker closes and the draft stays', async () => {
    await expect(picker).toHaveCount(0);
    await expect(bob.locator('.message-input')).toHaveValue('draft stays');
    for (const page of [carol, bob]) {
      await expect(page.locator(`.messages .message img.inline-image[src="${chosen}"]`)).toHaveCount(1);
    }
  });
});
