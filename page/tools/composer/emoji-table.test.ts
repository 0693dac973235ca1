import { describe, expect, test } from 'vitest';
import { EMOJI_CATEGORIES, emojiOf } from './emoji-table';

describe('emoji table', () => {
  test('seven categories in order, with their tabs, sizes and ends', () => {
    expect(EMOJI_CATEGORIES.map((c) => [c.key, c.tab, c.emoji.length, c.emoji.slice(0, 2), c.emoji.slice(-2)])).toEqual(
      [
        ['smileys', '😀', 102, ['😀', '😃'], ['👾', '🤖']],
        ['gestures', '👋', 56, ['👋', '🤚'], ['👅', '👄']],
        ['hearts', '❤️', 29, ['❤️', '🧡'], ['💏', '💑']],
        ['animals', '🐱', 114, ['🐶', '🐱'], ['🐿️', '🦔']],
        ['food', '🍕', 117, ['🍎', '🍐'], ['🍾', '🧊']],
        ['objects', '💡', 114, ['⌚', '📱'], ['🧽', '🛒']],
        ['flags', '🏁', 30, ['🏁', '🚩'], ['🇵🇱', '🇳🇱']],
      ],
    );
  });

  test('each emoji stands once within its category', () => {
    for (const c of EMOJI_CATEGORIES) expect(new Set(c.emoji).size).toBe(c.emoji.length);
  });

  test.each([
    ['hearts', 10, '\u2764\ufe0f\u200d\ud83d\udd25'],
    ['animals', 8, '\ud83d\udc3b\u200d\u2744\ufe0f'],
    ['flags', 5, '\ud83c\udff3\ufe0f\u200d\ud83c\udf08'],
    ['flags', 8, '\ud83c\uddfa\ud83c\uddf8'],
    ['gestures', 2, '\ud83d\udd90\ufe0f'],
  ])('%s[%i] keeps its joined or selected form', (key, i, emoji) => {
    expect(emojiOf(key)[i]).toBe(emoji);
  });

  test('the national flags follow the eight symbols in their order', () => {
    const names = emojiOf('flags')
      .slice(8)
      .map((f) => String.fromCharCode(...[...f].map((c) => c.codePointAt(0)! - 0x1f1e6 + 65)));
    expect(names.join(' ')).toBe(
      'US GB FR DE IT ES JP KR CN RU BR IN CA AU MX TR SA AE IL UA PL NL',
    );
  });

  test('an unknown key shows nothing', () => {
    expect(emojiOf('nope')).toEqual([]);
  });
});
