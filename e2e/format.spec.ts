import { expect, test } from '@playwright/test';
import fc from 'fast-check';
import { renderMessageText } from '../page/chat/format/markup';

// Texts written to break out of the formatter. Each sets window.__pwned if any of its
// markup ever runs in a real browser.
const hostile = [
  '<img src=x onerror="window.__pwned=1">',
  '<script>window.__pwned=1</script>',
  'http://a.io/"onmouseover="window.__pwned=1"x',
  "http://a.io/'onfocus='window.__pwned=1' autofocus x",
  'http://a.io/@[x" onclick="window.__pwned=1]',
  'https://a.io/**<svg onload=window.__pwned=1>**',
  '**<svg/onload=window.__pwned=1>**',
  '`<iframe src="javascript:window.__pwned=1">`',
  '```\n</code></pre><img src=x onerror=window.__pwned=1>\n```',
  '@[</span><img src=x onerror=window.__pwned=1>]',
  'javascript:window.__pwned=1 and JAVASCRIPT://x',
  '~~&lt;img src=x onerror=window.__pwned=1&gt;~~',
  '*a <b onmouseover=window.__pwned=1>b</b>*',
  'http://a.io/*x*@y~~z~~`w`',
];

const fragments = fc.constantFrom(
  '<', '>', '&', '"', "'", '`', '```', '*', '**', '~~', '@', '@[', ']', '\n', ' ',
  'http://', 'https://', '<img src=x onerror=window.__pwned=1>', 'onclick=', '&amp;', 'x', '/uploads/',
);

test('hostile message texts render only the allowed markup in a real browser', async ({ page }) => {
  const generated = fc.sample(
    fc.array(fragments, { maxLength: 25 }).map((parts) => parts.join('')),
    { seed: 11, numRuns: 400 },
  );
  const rendered = [...hostile, ...generated].map((text) => renderMessageText(text, { name: 'x' }));

  await test.step('render every text into a message text block', async () => {
    await page.setContent('<!doctype html><div id="log"></div>');
    await page.evaluate((blocks) => {
      const log = document.getElementById('log')!;
      for (const html of blocks) {
        const div = document.createElement('div');
        div.className = 'text';
        div.innerHTML = html;
        log.append(div);
      }
    }, rendered);
  });

  await test.step('only the allowed elements, attributes and addresses are in the document', async () => {
    const problems = await page.evaluate(() => {
      const allowed: Record<string, string[]> = {
        PRE: ['class'], CODE: ['class'], STRONG: [], EM: [], DEL: [], A: ['href', 'target', 'rel'], SPAN: ['class'],
      };
      const found: string[] = [];
      for (const node of document.querySelectorAll('#log .text *')) {
        const attrs = allowed[node.tagName];
        if (!attrs) found.push(`element ${node.tagName}`);
        for (const name of node.getAttributeNames()) if (!attrs?.includes(name)) found.push(`${node.tagName}[${name}]`);
        if (node instanceof HTMLAnchorElement) {
          // An address the browser cannot parse is a dead link, which is harmless; one that
          // parses must be on the web.
          const href = node.getAttribute('href') ?? '';
          if (!/^https?:\/\//.test(href)) found.push(`address ${href}`);
          if (URL.canParse(href) && !/^https?:$/.test(new URL(href).protocol)) found.push(`scheme of ${href}`);
          if (node.children.length > 0) found.push(`markup inside ${node.getAttribute('href')}`);
        }
      }
      return found;
    });
    expect(problems).toEqual([]);
  });

  await test.step('nothing the texts carried has run', async () => {
    await page.mouse.move(10, 10);
    await page.locator('#log a').first().hover();
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  });
});
