// A letter heaped with combining marks draws nothing outside its own message: the rows around
// it, and their names and times, stay readable.
import { account, openAs, openChannel, send } from './support/chat';
import { rgbPixels } from './support/pixels';
import { expect, test } from './support/service';

const above = Array.from({ length: 60 }, (_, i) => String.fromCharCode(0x300 + (i % 0x15))).join('');
const below = Array.from({ length: 60 }, (_, i) => String.fromCharCode(0x316 + (i % 0x1a))).join('');
// The heaped letter stands well right of the short rows around it, over their empty space.
const heaped = `${'.'.repeat(60)} Z${above}${below}`;

test('combining marks stay inside their own message', async ({ browser, service }, info) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(bob, 'random');
  await send(bob, 'before');
  await send(bob, heaped);
  await send(bob, 'after');
  const text = bob.locator('.messages .message .text', { hasText: 'Z' });
  await expect(bob.locator('.messages .message .text', { hasText: 'after' })).toBeVisible();

  await test.step('the space over and under the heaped letter, outside its text, is empty', async () => {
    // The letter's own box, and the text block's edges above and below it.
    const { x, width, top, bottom } = await text.evaluate((el) => {
      const node = [...el.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.includes('Z'))!;
      const r = document.createRange();
      const at = node.textContent!.indexOf('Z');
      r.setStart(node, at);
      r.setEnd(node, at + 1);
      const letter = r.getBoundingClientRect();
      const block = el.getBoundingClientRect();
      return { x: letter.left, width: letter.width, top: block.top, bottom: block.bottom };
    });
    const shot = info.outputPath('marks.png');
    await bob.screenshot({ path: shot });
    const strip = async (y: number) => {
      const { data } = await rgbPixels(shot, { x: Math.floor(x), y: Math.floor(y), width: Math.ceil(width), height: 12 });
      let lit = 0;
      for (let i = 0; i < data.length; i += 3) if (Math.max(data[i], data[i + 1], data[i + 2]) > 120) lit++;
      return lit;
    };
    expect([await strip(top - 14), await strip(bottom + 2)]).toEqual([0, 0]);
  });
});
