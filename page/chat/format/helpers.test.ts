import { describe, expect, test } from 'vitest';
import { colorForName, initialOf, lastSeenText, previewOf } from './people';
import { isEmojiOnly } from './emoji';
import { fileLinkLabel, fileLinksIn, imageUrlsIn } from './links';

describe('colorForName', () => {
  test.each([
    ['abc', '#cc5de8'],
    // Wrapping the running sum to 32 bits would give index 5 ("#ff922b") here.
    ['Alexandra Smith', '#ff6b9d'],
    ['', '#4f8cff'],
    ['a', '#ff6b9d'],
    ['b', '#20c997'],
  ])('%j → %s', (name, colour) => {
    expect(colorForName(name)).toBe(colour);
  });

  test.each([undefined, null, 42, {}])('%j is no name and gets the first colour', (name) => {
    expect(colorForName(name)).toBe('#4f8cff');
  });
});

describe('initialOf', () => {
  test.each([
    ['mary', 'M'],
    ['Bob', 'B'],
    ['', '?'],
    [null, '?'],
    [undefined, '?'],
    [7, '?'],
    ['😀x', '😀'],
    ['\ud83dx', '\ud83d'],
  ])('%j → %j', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });
});

describe('lastSeenText', () => {
  const now = 1_700_000_000_500;
  const nowS = Math.floor(now / 1000);
  test.each([
    ['absent', undefined, ''],
    ['zero', 0, ''],
    ['not a number', '1700000000', ''],
    ['not finite', Number.NaN, ''],
    ['in the future', nowS + 30, 'last seen just now'],
    ['59 s ago', nowS - 59, 'last seen just now'],
    ['60 s ago', nowS - 60, 'last seen 1m ago'],
    ['59 min 59 s ago', nowS - 3599, 'last seen 59m ago'],
    ['an hour ago', nowS - 3600, 'last seen 1h ago'],
    ['23 h ago', nowS - 86399, 'last seen 23h ago'],
    ['a day ago', nowS - 86400, 'last seen 1d ago'],
    ['6 days ago', nowS - 604799, 'last seen 6d ago'],
    ['7 days ago', nowS - 604800, 'last seen long ago'],
  ])('%s', (_name, t, text) => {
    expect(lastSeenText(t, now)).toBe(text);
  });
});

describe('previewOf', () => {
  const long = 'x'.repeat(130);
  test.each([
    ['replyPreview', long, 'x'.repeat(100)],
    ['pinBanner', long, `${'x'.repeat(80)}…`],
    ['pinBanner', 'x'.repeat(80), 'x'.repeat(80)],
    ['pinList', long, `${'x'.repeat(120)}…`],
    ['searchResult', long, 'x'.repeat(120)],
  ] as const)('%s', (place, text, shown) => {
    expect(previewOf(text, place)).toBe(shown);
  });
});

describe('isEmojiOnly', () => {
  test.each([
    ['three thumbs', '👍👍👍', true],
    ['four thumbs', '👍👍👍👍', false],
    ['one with spaces around', '  🎉 \n', true],
    ['a family joined by zero-width joiners', '👨\u200d👩\u200d👧', false],
    ['a heart with its variation selector', '❤️', true],
    ['a heart without one', '❤', false],
    ['a flag counts as two', '🇺🇸', true],
    ['two flags are four', '🇺🇸🇬🇧', false],
    ['a digit', '1', false],
    ['emoji and a word', '👍 ok', false],
    ['empty', '', false],
  ])('%s', (_name, text, expected) => {
    expect(isEmojiOnly(text)).toBe(expected);
  });
});

describe('image and upload links', () => {
  test.each([
    ['one image', 'look https://a.io/cat.png now', ['https://a.io/cat.png'], []],
    ['letter case is ignored', 'HTTPS://A.IO/CAT.JPEG', ['HTTPS://A.IO/CAT.JPEG'], []],
    ['a query after the extension', 'http://a.io/x.webp?w=2 y', ['http://a.io/x.webp?w=2'], []],
    ['the last extension of a run wins', 'http://a.io/a.png.gif', ['http://a.io/a.png.gif'], []],
    [
      'an uploaded image is an image, not a file',
      'http://h:8787/uploads/x/pic.gif',
      ['http://h:8787/uploads/x/pic.gif'],
      [],
    ],
    ['an uploaded file', 'see http://h/uploads/ab/report.pdf', [], ['http://h/uploads/ab/report.pdf']],
    ['a relative upload path', 'at /uploads/ab/notes.txt ok', [], ['/uploads/ab/notes.txt']],
    ['a relative image upload is neither', '/uploads/ab/pic.png', [], []],
    ['an image upload with a query is not a file', '/uploads/ab/pic.PNG?v=1', [], []],
    [
      'several, in order',
      'http://a.io/1.jpg /uploads/a.zip http://a.io/2.gif /uploads/b.doc',
      ['http://a.io/1.jpg', 'http://a.io/2.gif'],
      ['/uploads/a.zip', '/uploads/b.doc'],
    ],
  ])('%s', (_name, text, images, files) => {
    expect(imageUrlsIn(text)).toEqual(images);
    expect(fileLinksIn(text)).toEqual(files);
  });

  test('a file link is labelled by the part after its last slash', () => {
    expect(fileLinkLabel('http://h/uploads/ab/report.pdf')).toBe('📎 report.pdf');
    // Not "📎 exe.pdf", as a right-to-left override would draw it.
    expect(fileLinkLabel('http://h/uploads/\u202efdp.exe')).toBe('📎 %E2%80%AEfdp.exe');
  });
});
