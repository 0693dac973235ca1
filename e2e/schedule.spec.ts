// Scheduling a message: the composer's ⏰ picker takes a local date and time, refuses one that
// is not in the future, and hands the text to the service, which delivers it to everyone when
// the time comes.
import type { Page } from '@playwright/test';
import { acceptDialogs, account, openAs, openChannel, rowsWithText } from './support/chat';
import { expect, test } from './support/service';

/** The page's own local date and time, `ms` from now, as the date-time input takes it. */
function localInputValue(page: Page, ms: number, withSeconds: boolean): Promise<string> {
  return page.evaluate(
    ([ahead, seconds]) => {
      const d = new Date(Date.now() + ahead);
      const two = (n: number) => String(n).padStart(2, '0');
      const minute = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
      return seconds ? `${minute}:${two(d.getSeconds())}` : minute;
    },
    [ms, withSeconds] as const,
  );
}

test('a message scheduled a few seconds ahead reaches both people when its time comes', async ({ browser, service }) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  const carol = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(bob, 'random');
  await openChannel(carol, 'random');
  const alerts = acceptDialogs(bob);
  const schedule = bob.getByRole('button', { name: 'Schedule message' });
  const picker = bob.getByRole('dialog', { name: 'Schedule message' });
  const when = picker.getByLabel('Send at');
  const text = 'Stand-up notes are in the doc';

  await test.step('the ⏰ button waits for text and opens the picker, whose earliest time is now', async () => {
    await expect(schedule).toBeDisabled();
    await bob.locator('.message-input').fill(`  ${text}  `);
    const before = await localInputValue(bob, 0, false);
    await schedule.click();
    await expect(picker).toContainText('⏰ Schedule message');
    const min = await when.getAttribute('min');
    // The minute may turn while the picker opens.
    expect([before, await localInputValue(bob, 0, false)]).toContain(min);
    await expect(picker.getByRole('button', { name: 'Schedule' })).toBeDisabled();
  });

  await test.step('the current minute is refused and everything stays', async () => {
    await when.fill(await localInputValue(bob, 0, false));
    await picker.getByRole('button', { name: 'Schedule' }).click();
    await expect.poll(() => alerts).toEqual(['Please select a future time']);
    await expect(picker).toBeVisible();
    await expect(bob.locator('.message-input')).toHaveValue(`  ${text}  `);
  });

  await test.step('six seconds ahead is accepted: the composer empties and the picker closes', async () => {
    await when.fill(await localInputValue(bob, 6000, true));
    await picker.getByRole('button', { name: 'Schedule' }).click();
    await expect(picker).toHaveCount(0);
    await expect(bob.locator('.message-input')).toHaveValue('');
    expect(alerts).toHaveLength(1);
    await expect(rowsWithText(carol, text)).toHaveCount(0);
  });

  await test.step('when the time comes both see it, once', async () => {
    await expect(rowsWithText(carol, text)).toHaveCount(1, { timeout: 15_000 });
    await expect(rowsWithText(bob, text)).toHaveCount(1);
    await expect(rowsWithText(carol, text).locator('.sender')).toHaveText('Bob');
  });
});
