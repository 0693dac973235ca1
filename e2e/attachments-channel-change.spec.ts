// An upload that ends after the user has moved to another channel keeps its link for the channel
// it was meant for, so the next Enter does not post the file in the wrong place.
import { account, openAs, openChannel } from './support/chat';
import { pasteFiles, PNG_BYTES } from './support/media';
import { expect, test } from './support/service';

test('a link uploaded for a channel left meanwhile waits for that channel', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(bob, 'random');
  const input = bob.locator('.message-input');
  let release = () => {};
  const held = new Promise<void>((r) => (release = r));
  await bob.route('**/api/v1/upload', async (route) => {
    await held;
    await route.continue();
  });

  await test.step('Bob pastes an image in "random" and moves to "general" while it uploads', async () => {
    await pasteFiles(bob, [{ name: 'image.png', type: 'image/png', base64: PNG_BYTES.toString('base64') }]);
    await expect(bob.locator('.upload-indicator')).toBeVisible();
    await openChannel(bob, 'general');
    await input.fill('about general');
    release();
    await expect(bob.locator('.upload-indicator')).toHaveCount(0);
  });

  await test.step('"general" keeps its text alone and Bob is told where the link is', async () => {
    await expect(bob.locator('.action-notice')).toHaveText('Uploaded: the link waits in #random');
    await expect(input).toHaveValue('about general');
  });

  await test.step('back in "random", the link is in the box', async () => {
    await input.fill('');
    await openChannel(bob, 'random');
    await expect(input).toHaveValue(/^http:\/\/\S+\/uploads\/\w+\.png$/);
  });
});
