// Files into a channel: dropped and pasted files become links in the composer and reach the
// other person as an inline image and a file link; a long upload shows its progress and can be
// stopped; a refused one shows the service's reason.
import { acceptDialogs, account, openAs, openChannel, send } from './support/chat';
import { dropFiles, pasteFiles, PNG_BYTES, storedUploads } from './support/media';
import { expect, test } from './support/service';

test('dropping and pasting files, cancelling a long upload, and an upload over the limit', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(bob, 'random');
  await openChannel(carol, 'random');
  const alerts = acceptDialogs(bob);
  const input = bob.locator('.message-input');

  await test.step('a dropped file and a pasted image become two links in the composer', async () => {
    await input.fill('The notes and a screenshot:');
    await dropFiles(bob, [{ name: 'notes.pdf', type: 'application/pdf', size: 2048 }], async () => {
      await expect(bob.locator('.drag-overlay')).toContainText('Drop files to upload');
    });
    await expect(bob.locator('.drag-overlay')).toHaveCount(0);
    await expect(input).toHaveValue(/^The notes and a screenshot:\nhttp:\/\/\S+\/uploads\/\w+\.pdf$/);
    await pasteFiles(bob, [{ name: 'image.png', type: 'image/png', base64: PNG_BYTES.toString('base64') }]);
    await expect(input).toHaveValue(/\.pdf\nhttp:\/\/\S+\/uploads\/\w+\.png$/);
    await expect(bob.locator('.upload-indicator')).toHaveCount(0);
    expect(storedUploads(service)).toHaveLength(2);
  });

  await test.step('sent, the other person sees the image inline and the file as a link', async () => {
    await input.press('Enter');
    const row = carol.locator('.messages .message', { hasText: 'The notes and a screenshot:' });
    await expect(row.locator('img.inline-image')).toHaveJSProperty('naturalWidth', 1);
    await expect(row.locator('a.file-link')).toHaveAttribute('href', /\/uploads\/\w+\.pdf$/);
  });

  await test.step('a long upload shows its progress and stops on Cancel, leaving nothing behind', async () => {
    const cdp = await bob.context().newCDPSession(bob);
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: 256 * 1024,
    });
    await dropFiles(bob, [{ name: 'video.mp4', type: 'video/mp4', size: 6 * 1024 * 1024 }]);
    const indicator = bob.locator('.upload-indicator');
    await expect(indicator.locator('.upload-label')).toHaveText('Uploading...');
    await expect(indicator.locator('.upload-percent')).toHaveText(/^([1-9]|[1-9]\d)%$/);
    await indicator.getByRole('button', { name: 'Cancel' }).click();
    await expect(indicator).toHaveCount(0);
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await expect(input).toHaveValue('');
    expect(alerts).toEqual([]);
    // A message sent now proves the service is past the broken-off request.
    await send(bob, 'after the cancelled upload');
    await expect(carol.locator('.messages .message', { hasText: 'after the cancelled upload' })).toHaveCount(1);
    expect(storedUploads(service)).toHaveLength(2);
  });

  await test.step('an upload over the service’s limit shows the service’s reason', async () => {
    // Just over the service's 10 MiB limit for a file.
    await dropFiles(bob, [{ name: 'huge.bin', type: 'application/octet-stream', size: 10 * 1024 * 1024 + 16 * 1024 }]);
    await expect.poll(() => alerts).toHaveLength(1);
    expect(alerts[0]).toBe('Upload failed: File too large');
    await expect(bob.locator('.upload-indicator')).toHaveCount(0);
    await expect(input).toHaveValue('');
    expect(storedUploads(service)).toHaveLength(2);
  });
});
