import { account, openAs, openChannel } from './support/chat';
import { expect, test } from './support/service';

test('explore older page failure', async ({ browser, service }) => {
  const page = await openAs(browser, service, account(service, 'Carol'));
  await openChannel(page, 'general');
  const timeline = page.locator('.messages');
  await expect(page.locator('.messages .message')).not.toHaveCount(0);
  let failures = 1;
  await page.route(/\/messages\?.*cursor=/, (route) => (failures-- > 0 ? route.abort() : route.continue()));
  await timeline.evaluate((el) => (el.scrollTop = 0));
  await page.waitForTimeout(1500);
  await page.screenshot({ path: '/tmp/auditb-older1.png' });
  const before = await timeline.evaluate((el) => el.scrollTop);
  await page.mouse.move(700, 300);
  await page.mouse.wheel(0, -500);
  await page.waitForTimeout(1500);
  const n = await page.locator('.messages .message').count();
  console.log('scrollTop', before, 'rows', n, 'failures left', failures);
  await page.screenshot({ path: '/tmp/auditb-older2.png' });
});
