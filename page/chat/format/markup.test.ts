import { describe, expect, test } from 'vitest';
import fc from 'fast-check';
import { renderMessageText } from './markup';

const a = (url: string, text = url) => `<a href="${url}" target="_blank" rel="noopener">${text}</a>`;

describe('renderMessageText', () => {
  test.each([
    ['plain text stays as it is', 'hello world', 'hello world'],
    ['an entity-like text shows exactly those characters', 'AT&amp;T <b>', 'AT&amp;amp;T &lt;b&gt;'],
    ['double quotes are escaped', 'say "hi"', 'say &quot;hi&quot;'],
    ['single asterisks make italics', 'a *word* here', 'a <em>word</em> here'],
    ['double asterisks make bold with nothing left over', 'a **word** here', 'a <strong>word</strong> here'],
    ['double tildes strike through', '~~old~~ new', '<del>old</del> new'],
    ['emphasis does not span lines', '**a\nb**', '**a\nb**'],
    ['inline code', 'run `ls -la` now', 'run <code class="inline-code">ls -la</code> now'],
    [
      'fenced code drops the language tag and trims',
      '```js\n  const a = 1;\n```',
      '<pre class="code-block"><code>const a = 1;</code></pre>',
    ],
    [
      'fenced code on one line keeps its first word',
      '```ls -la```',
      '<pre class="code-block"><code>ls -la</code></pre>',
    ],
    [
      'bold still applies inside a fence',
      '```\nx **y** z\n```',
      '<pre class="code-block"><code>x <strong>y</strong> z</code></pre>',
    ],
    [
      'a URL inside inline code still becomes a link',
      '`https://a.io/x`',
      `<code class="inline-code">${a('https://a.io/x')}</code>`,
    ],
    ['a link', 'see https://a.io/x?y=1&z=2 ok', `see ${a('https://a.io/x?y=1&amp;z=2')} ok`],
    ['a capitalised scheme is not linked', 'HTTPS://a.io', 'HTTPS://a.io'],
    ['a quote in a URL belongs to the address', 'http://a.io/"x', a('http://a.io/&quot;x')],
    ['a tag-like text in a URL stays in the address', 'http://a.io/<b>', a('http://a.io/&lt;b&gt;')],
    ['emphasis inside an address stays text', 'http://a.io/*x*/**y**/~~z~~/', a('http://a.io/*x*/**y**/~~z~~/')],
    ['a mention inside an address stays text', 'https://a.io/@bob/x', a('https://a.io/@bob/x')],
    ['bold around a link', '**see http://a.io**', `<strong>see ${a('http://a.io')}</strong>`],
    ['italics and strike-through around a link', '*http://a.io* ~~http://b.io~~', `<em>${a('http://a.io')}</em> <del>${a('http://b.io')}</del>`],
    ['closing markers that close nothing stay in the address', 'http://a.io/~ http://a.io/x** *y*', `${a('http://a.io/~')} ${a('http://a.io/x**')} <em>y</em>`],
    ['only the markers that close the bold leave the address', '**x http://a.io***', `<strong>x ${a('http://a.io')}</strong>*`],
    ['an address ending in a marker inside inline code', '`http://a.io/x*`', `<code class="inline-code">${a('http://a.io/x*')}</code>`],
    ['bold around inline code', '**a `b` c**', '<strong>a <code class="inline-code">b</code> c</strong>'],
    ['triple asterisks nest without crossing', '***a***', '<strong>*a</strong>*'],
    ['a bracketed mention is one mention', 'hi @[Mary Ann]!', 'hi <span class="mention">@[Mary Ann]</span>!'],
    ['a bare mention marks one word', 'hi @Mary Ann', 'hi <span class="mention">@Mary</span> Ann'],
    ['a bracketed name may hold other markup', '@[**Bo** x]', '<span class="mention">@[<strong>Bo</strong> x]</span>'],
    ['a mention inside bold', '**hi @bo**', '<strong>hi <span class="mention">@bo</span></strong>'],
    ['a bracket closed inside another element makes no mention', '@[a **b]**', '@[a <strong>b]</strong>'],
    ['an e-mail-like word is marked too', 'me@host', 'me<span class="mention">@host</span>'],
    // A direction mark in an address would draw "exe.jpg" for "gpj.exe"; the address shows it as it is requested.
    [
      'direction controls in an address show as their escapes',
      'get https://a.io/\u202egpj.exe \u2067x\u2069\u200f',
      `get ${a('https://a.io/%E2%80%AEgpj.exe')} \u2067x\u2069\u200f`,
    ],
    ['every kind of them', 'http://a.io/\u061c\u200e\u202a\u2066\u2069', a('http://a.io/%D8%9C%E2%80%8E%E2%80%AA%E2%81%A6%E2%81%A9')],
  ])('%s', (_name, input, expected) => {
    expect(renderMessageText(input)).toBe(expected);
  });

  test('a text holding every private-use character is shown escaped, unformatted', () => {
    const all = Array.from({ length: 0xf8ff - 0xe000 + 1 }, (_, i) => String.fromCharCode(0xe000 + i)).join('');
    expect(renderMessageText(`${all}**x** <b>`)).toBe(`${all}**x** &lt;b&gt;`);
    expect(renderMessageText(`${all.slice(2)}**x**`)).toBe(`${all.slice(2)}<strong>x</strong>`);
  });

  test.each([
    ['the bracketed name', 'hi @[mary ann]', { name: 'Mary Ann' }, 'mention mention-self'],
    ['the user name', 'hi @mary_a', { name: 'Mary Ann', user_name: 'Mary_A' }, 'mention mention-self'],
    ['a first word only', 'hi @Mary Ann', { name: 'Mary Ann' }, 'mention'],
    ['someone else', 'hi @bob', { name: 'Mary Ann', user_name: 'mary' }, 'mention'],
    ['a bracketed name holding markup', 'hi @[**mary ann**]', { name: 'Mary Ann' }, 'mention'],
  ])('self-mention: %s', (_name, input, self, cls) => {
    expect(renderMessageText(input, self)).toContain(`<span class="${cls}">`);
  });
});

// Only these elements and attributes may ever come out, whatever the text.
const allowed: Record<string, string[]> = {
  PRE: ['class'],
  CODE: ['class'],
  STRONG: [],
  EM: [],
  DEL: [],
  A: ['href', 'target', 'rel'],
  SPAN: ['class'],
};

function violations(html: string): string[] {
  const tpl = document.createElement('template');
  tpl.innerHTML = html;
  const found: string[] = [];
  for (const node of tpl.content.querySelectorAll('*')) {
    const attrs = allowed[node.tagName];
    if (!attrs) found.push(`element ${node.tagName}`);
    for (const attr of node.getAttributeNames()) {
      if (!attrs?.includes(attr)) found.push(`${node.tagName}[${attr}]`);
    }
    if (node.tagName === 'A') {
      const href = node.getAttribute('href') ?? '';
      if (!/^https?:\/\//.test(href)) found.push(`href ${href}`);
      if (node.children.length > 0 || node.textContent !== href) found.push(`markup in address ${href}`);
      if (node.getAttribute('target') !== '_blank' || node.getAttribute('rel') !== 'noopener') found.push('a attrs');
    }
    if (node.closest('a') !== node && node.closest('a')) found.push(`${node.tagName} inside a link`);
  }
  return found;
}

const hostile = fc.constantFrom(
  '<',
  '>',
  '&',
  '"',
  "'",
  '`',
  '```',
  '*',
  '**',
  '~~',
  '@',
  '@[',
  ']',
  '[',
  '(',
  ')',
  '.',
  '\n',
  ' ',
  '=',
  '/',
  'http://',
  'https://',
  'javascript:',
  '<script>',
  '<img src=x onerror=alert(1)>',
  'onclick=',
  '&quot;',
  'x',
  'a.png',
  '/uploads/',
  '\uE000',
);

describe('formatter allow-list', () => {
  test('only the allowed elements and attributes come out, and addresses hold no markup', () => {
    fc.assert(
      fc.property(fc.array(hostile, { maxLength: 30 }).map((parts) => parts.join('')), (text) => {
        expect(violations(renderMessageText(text, { name: 'x' }))).toEqual([]);
      }),
      { seed: 7, numRuns: 2000 },
    );
  });

  test('text without markup characters reads back unchanged', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'binary', maxLength: 60 }), (text) => {
        const plain = text.replace(/[*~`@\r\0]|https?:\/\//g, '');
        const tpl = document.createElement('template');
        tpl.innerHTML = renderMessageText(plain);
        expect(tpl.content.textContent).toBe(plain);
      }),
      { seed: 7, numRuns: 500 },
    );
  });

  test('mentions are exactly the "@[name]" and "@word" runs, left to right', () => {
    const pieces = fc.constantFrom('@', '[', ']', 'a', 'B', '_', '1', ' ', '\n', '-');
    fc.assert(
      fc.property(fc.array(pieces, { maxLength: 40 }).map((p) => p.join('')), (text) => {
        const tpl = document.createElement('template');
        tpl.innerHTML = renderMessageText(text);
        const marked = [...tpl.content.querySelectorAll('span.mention')].map((s) => s.textContent);
        expect(marked).toEqual(text.match(/@(?:\[[^\]]+\]|\w+)/g) ?? []);
        expect(tpl.content.textContent).toBe(text);
      }),
      { seed: 7, numRuns: 1000 },
    );
  });

  test('the allow-list check itself rejects foreign markup', () => {
    expect(violations('<img src=x onerror=alert(1)>')).toEqual(['element IMG', 'IMG[src]', 'IMG[onerror]']);
    expect(violations('<a href="javascript:x" target="_blank" rel="noopener">javascript:x</a>')).toEqual([
      'href javascript:x',
    ]);
    expect(violations('<a href="http://a" target="_blank" rel="noopener">http://<em>a</em></a>')).toHaveLength(2);
  });
});
