// Searching a channel: Ctrl+K opens the dialog, hits show with their matches marked, and
// choosing one far older than the loaded history pages back to it and marks it.
import { account, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('a search finds an old message and jumps to it outside the loaded history', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(page, 'general');
  const dialog = page.getByRole('dialog', { name: 'Search messages' });
  const input = dialog.getByPlaceholder('Search messages...');
  const hits = dialog.locator('.search-result');

  let oldest = 0;
  await test.step('Ctrl+K opens the dialog and a word finds its messages, marked', async () => {
    await page.keyboard.press('Control+k');
    await expect(input).toBeFocused();
    // The dialog's overlay comes before the sidebar in the view.
    await expect(page.locator('.chat-layout > .search-overlay ~ aside.sidebar')).toHaveCount(1);
    const answered = page.waitForResponse((r) => r.url().includes('/api/v1/search?'));
    await input.pressSequentially('Onboarding', { delay: 40 });
    const body = (await (await answered).json()) as { messages: Array<{ seq: number }> };
    oldest = Math.min(...body.messages.map((m) => m.seq));
    await expect(hits).toHaveCount(body.messages.length);
    await expect(hits.first().locator('mark.search-match')).toHaveText('onboarding');
    await expect(hits.first().locator('.search-result-author')).toHaveText(/^(Alice|Bob|Carol)$/);
    await expect(hits.first().locator('.search-result-channel')).toHaveText('#general');
  });

  await test.step('the oldest hit is not loaded; choosing it pages back to it and marks it', async () => {
    expect(oldest).toBeGreaterThan(0);
    const row = page.locator(`.messages .message[data-seq="${oldest}"]`);
    await expect(row).toHaveCount(0);
    await hits.last().click();
    await expect(dialog).toHaveCount(0);
    await expect(row).toHaveClass(/highlight/);
    await expect(row).toContainText('onboarding');
    await expect(row).toBeInViewport();
    // The mark goes after two seconds.
    await expect(row).not.toHaveClass(/highlight/);
  });

  await test.step('the search button reopens the dialog with the last query and hits', async () => {
    await page.getByRole('button', { name: 'Search (Ctrl+K)' }).click();
    await expect(input).toHaveValue('Onboarding');
    await expect(hits).not.toHaveCount(0);
  });

  await test.step("selecting the query with the mouse past the dialog's edge keeps the dialog and the query", async () => {
    const box = (await input.boundingBox())!;
    await page.mouse.move(box.x + box.width - 10, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 60, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await expect(dialog).toBeVisible();
    await expect(input).toHaveValue('Onboarding');
  });

  await test.step('Escape closes and empties it; a blank query asks nothing and shows nothing', async () => {
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await page.keyboard.press('Control+k');
    await expect(input).toHaveValue('');
    await input.fill('zebra crossing');
    await expect(dialog.locator('.search-empty')).toHaveText('No results found');
    await input.fill('   ');
    await expect(dialog.locator('.search-results')).toHaveText('');
    await page.mouse.click(10, 10);
    await expect(dialog).toHaveCount(0);
  });

  await test.step('Ctrl+K over Group Info shows the whole dialog above the panel', async () => {
    await page.getByRole('button', { name: 'Manage group' }).click();
    await expect(page.locator('.settings-panel')).toBeVisible();
    await page.keyboard.press('Control+k');
    const box = (await input.boundingBox())!;
    const onTop = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest('.search-dialog') !== null,
      [box.x + box.width - 4, box.y + box.height / 2],
    );
    expect(onTop).toBe(true);
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('.settings-panel')).toBeVisible();
  });
});
