// Right-to-left text reads from the right wherever a message's text is shown, so its closing
// punctuation and numbers stand where its writer put them; left-to-right text is unchanged.
import type { Locator } from '@playwright/test';
import { account, openAs, openChannel, send } from './support/chat';
import { rgbPixels } from './support/pixels';
import { expect, test } from './support/service';

const arabic = 'مرحبا بالعالم! هذه رسالة (اختبار) 123.';
const english = 'Plain words, then مرحبا in the middle.';

interface Layout {
  /** Left edges of the first and of the last character of the text. */
  first: number;
  last: number;
  /** How far the text's right edge stands from its box's right edge. */
  rightGap: number;
}

/**
 * Where the first and last characters of `el`'s message text are drawn: of the text nodes, those
 * that hold right-to-left letters, so that a label in front (an author's name) is left out.
 */
function layoutOf(el: Locator): Promise<Layout> {
  return el.evaluate((node) => {
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    const texts: Text[] = [];
    for (let t = walker.nextNode(); t; t = walker.nextNode()) if (/[\u0600-\u06ff]/.test(t.textContent!)) texts.push(t as Text);
    const box = (t: Text, i: number) => {
      const r = document.createRange();
      r.setStart(t, i);
      r.setEnd(t, i + 1);
      return r.getBoundingClientRect();
    };
    const head = texts[0];
    const tail = texts[texts.length - 1];
    const all = document.createRange();
    all.selectNodeContents(node);
    return {
      first: box(head, 0).left,
      last: box(tail, tail.length - 1).left,
      rightGap: node.getBoundingClientRect().right - all.getBoundingClientRect().right,
    };
  });
}

/** Waits until the text's last character is drawn left of its first: it reads from the right. */
async function expectReadsFromRight(el: Locator): Promise<void> {
  await expect.poll(async () => {
    const { first, last } = await layoutOf(el);
    return last < first;
  }).toBe(true);
}

test('right-to-left text reads from the right in the timeline, its quotes, the composer and the search', async ({ browser, service }, info) => {
  const bob = await openAs(browser, service, account(service, 'Bob'));
  await openChannel(bob, 'random');
  await send(bob, arabic);
  await send(bob, english);
  const row = (text: string) => bob.locator('.messages .message .text', { hasText: text });
  const arabicRow = bob.locator('.messages .message', { has: bob.locator('.text', { hasText: arabic }) });

  await test.step('in the timeline the right-to-left message ends on its left, at the right edge', async () => {
    await expectReadsFromRight(row(arabic));
    expect((await layoutOf(row(arabic))).rightGap).toBeLessThan(2);
    const ltr = await layoutOf(row(english));
    expect(ltr.last).toBeGreaterThan(ltr.first);
  });

  await test.step('the reply bar quotes it the same way', async () => {
    await arabicRow.click({ button: 'right' });
    await bob.getByRole('menuitem', { name: 'Reply' }).click();
    await expectReadsFromRight(bob.locator('.reply-preview-input .reply-bar-quote'));
  });

  await test.step('so do the reply that answers it and the list of pins', async () => {
    await send(bob, 'Answered');
    const answer = bob.locator('.messages .message', { hasText: 'Answered' });
    await expectReadsFromRight(answer.locator('.reply-preview .reply-text'));
    await arabicRow.click({ button: 'right' });
    await bob.getByRole('menuitem', { name: 'Pin' }).click();
    // The collapsed bar quotes it after the author's name.
    await expectReadsFromRight(bob.locator('.pin-preview', { hasText: arabic }));
    await bob.locator('.pin-banner-main').click();
    await expectReadsFromRight(bob.locator('.pin-banner-list .pin-text'));
    await bob.locator('.pin-banner-main').click();
  });

  await test.step('the composer writes it from the right', async () => {
    const input = bob.locator('.message-input');
    await input.fill('مرحبا');
    const shot = info.outputPath('composer-rtl.png');
    await input.screenshot({ path: shot });
    const { width, height, data } = await rgbPixels(shot);
    // The columns where the letters are drawn: anything much lighter than the box.
    let leftmost = width;
    for (let i = 0; i < width * height; i++) {
      if (Math.min(data[i * 3], data[i * 3 + 1], data[i * 3 + 2]) > 150) leftmost = Math.min(leftmost, i % width);
    }
    expect(leftmost).toBeGreaterThan(width / 2);
    await input.fill('');
  });

  await test.step('a search hit shows it the same way', async () => {
    await bob.keyboard.press('Control+k');
    await bob.locator('.search-input').fill('مرحبا بالعالم');
    await expectReadsFromRight(bob.locator('.search-result-text', { hasText: 'رسالة' }));
  });
});
