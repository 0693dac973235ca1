// Replying from the context menu and answering in a thread, seen live by the other person, who
// also sees the thread's question change and go.
import { acceptDialogs, bobAndCarolIn, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('a reply chosen from the menu reaches the other side, and a thread answered in its panel counts up there', async ({
  browser,
  service,
}) => {
  const [bob, carol] = await bobAndCarolIn(browser, service, 'random');

  await test.step('Carol asks, Bob answers through Reply in the context menu', async () => {
    await send(carol, 'Who brings the projector?');
    const asked = rowsWithText(bob, 'Who brings the projector?');
    await asked.click({ button: 'right' });
    const menu = bob.getByRole('menu', { name: 'Message actions' });
    await expect(menu.getByRole('menuitem')).toHaveText([
      '💬Reply', '🧵View Thread', '😀React', '🚫Block User', '📋Copy text', '↗️Forward', '📌Pin', '💾Save as', '☑️Select',
    ]);
    await menu.getByRole('menuitem', { name: 'Reply' }).click();
    await expect(menu).toHaveCount(0);
    await expect(bob.locator('.reply-preview-input')).toContainText('Replying to Carol');
    // The keyboard is in the composer, ready for the answer.
    await bob.keyboard.type('I will');
    await bob.keyboard.press('Enter');
    await expect(bob.locator('.reply-preview-input')).toHaveCount(0);
  });

  await test.step('the reply shows what it answers, on both sides', async () => {
    for (const page of [bob, carol]) {
      const reply = rowsWithText(page, 'I will');
      await expect(reply.locator('.reply-preview .reply-author')).toHaveText('Carol');
      await expect(reply.locator('.reply-preview .reply-text')).toHaveText('Who brings the projector?');
    }
    await expect(rowsWithText(carol, 'Who brings the projector?').locator('.thread-link')).toHaveText('🧵 1 reply');
  });

  await test.step('Carol opens the thread from the hover toolbar and answers in the panel', async () => {
    const asked = rowsWithText(carol, 'Who brings the projector?');
    await asked.hover();
    await asked.getByRole('button', { name: 'Thread' }).click();
    const panel = carol.locator('.thread-panel');
    await expect(panel.locator('.thread-parent .thread-content')).toHaveText('Who brings the projector?');
    // A message of today: the panel's time reads as the row's, in the reader's locale.
    await expect(panel.locator('.thread-parent .thread-time')).toHaveText((await asked.locator('.time').textContent()) ?? '');
    await expect(panel.locator('.thread-divider')).toHaveText('1 reply');
    await expect(panel.locator('.thread-replies .thread-content')).toHaveText(['I will']);
    await panel.getByPlaceholder('Reply in thread...').fill('Thanks, and the cables too');
    await panel.getByRole('button', { name: 'Send' }).click();
    await expect(panel.getByPlaceholder('Reply in thread...')).toHaveValue('');
  });

  await test.step('Bob sees the thread count rise and the answer in his open thread panel', async () => {
    const asked = rowsWithText(bob, 'Who brings the projector?');
    await expect(asked.locator('.thread-link')).toHaveText('🧵 2 replies');
    await asked.locator('.thread-link').click();
    const panel = bob.locator('.thread-panel');
    await expect(panel.locator('.thread-replies .thread-content')).toHaveText(['I will', 'Thanks, and the cables too']);
  });

  await test.step("Carol's next answer in the thread arrives in Bob's open panel; a plain message does not", async () => {
    const panel = bob.locator('.thread-panel');
    await send(carol, 'Anyone else?');
    const carolBox = carol.locator('.thread-panel').getByPlaceholder('Reply in thread...');
    await carolBox.fill('Cables are in the box');
    await carolBox.press('Enter');
    await expect(panel.locator('.thread-replies .thread-content')).toHaveText([
      'I will',
      'Thanks, and the cables too',
      'Cables are in the box',
    ]);
    await panel.getByRole('button', { name: 'Close thread' }).click();
    await expect(panel).toHaveCount(0);
  });

  await test.step("Bob's open thread follows Carol's edit of her question, and closes when she deletes it", async () => {
    acceptDialogs(carol);
    const panel = bob.locator('.thread-panel');
    await rowsWithText(bob, 'Who brings the projector?').locator('.thread-link').click();
    await expect(panel.locator('.thread-parent .thread-content')).toHaveText('Who brings the projector?');
    const carolMenu = carol.getByRole('menu', { name: 'Message actions' });
    await rowsWithText(carol, 'Who brings the projector?').click({ button: 'right' });
    await carolMenu.getByRole('menuitem', { name: 'Edit' }).click();
    await carol.locator('.edit-textarea').fill('Who brings the beamer?');
    await carol.locator('.edit-textarea').press('Enter');
    await expect(panel.locator('.thread-parent .thread-content')).toHaveText('Who brings the beamer?');
    await rowsWithText(carol, 'Who brings the beamer?').click({ button: 'right' });
    await carolMenu.getByRole('menuitem', { name: 'Delete for everyone' }).click();
    await expect(rowsWithText(bob, 'Who brings the beamer?')).toHaveCount(0);
    await expect(panel).toHaveCount(0);
  });
});
