// Where the message menu opens: beside the pointer, kept inside the timeline and the window.
import { bobAndCarolIn, rowsWithText, send } from './support/chat';
import { expect, test } from './support/service';

test('a menu opened at the bottom-right corner stays whole in the window, also the longer one of an own message', async ({
  browser,
  service,
}) => {
  const [bob, carol] = await bobAndCarolIn(browser, service, 'random');
  await send(carol, 'From Carol');
  await expect(rowsWithText(bob, 'From Carol')).toHaveCount(1);
  await send(bob, 'From Bob');
  await expect(rowsWithText(bob, 'From Bob')).not.toHaveClass(/pending/);
  const menu = bob.getByRole('menu', { name: 'Message actions' });
  const timeline = (await bob.locator('.messages').boundingBox())!;
  const window = bob.viewportSize()!;

  // Right-clicked at the bottom-right corner of the message's row.
  const openAtCorner = async (text: string) => {
    const row = (await rowsWithText(bob, text).boundingBox())!;
    await bob.mouse.click(row.x + row.width - 3, row.y + row.height - 3, { button: 'right' });
    await expect(menu).toBeVisible();
    return (await menu.boundingBox())!;
  };

  await test.step("another person's message: kept 200 px from the right edge, whole in the window", async () => {
    const box = await openAtCorner('From Carol');
    await expect(menu.getByRole('menuitem', { name: 'Block User' })).toBeVisible();
    expect(Math.round(box.x)).toBe(Math.round(timeline.x + timeline.width - 200));
    expect(box.y + box.height).toBeLessThanOrEqual(window.height);
    await bob.keyboard.press('Escape');
  });

  await test.step('an own message, whose menu is longer: lifted just enough to end inside the window', async () => {
    const box = await openAtCorner('From Bob');
    await expect(menu.getByRole('menuitem', { name: 'Delete for everyone' })).toBeVisible();
    expect(Math.round(box.x)).toBe(Math.round(timeline.x + timeline.width - 200));
    expect(box.y + box.height).toBeLessThanOrEqual(window.height);
    expect(box.y).toBeGreaterThan(timeline.y);
    await bob.keyboard.press('Escape');
  });
});
