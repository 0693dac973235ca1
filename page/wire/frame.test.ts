import { describe, expect, test } from 'vitest';
import fc from 'fast-check';
import { ExtData } from '@msgpack/msgpack';
import {
  decodeFrame,
  encodeFrame,
  FrameError,
  MAX_DEPTH,
  Opcode,
  opcodeHex,
  opcodeName,
  type WireMap,
  type WireValue,
} from './frame';

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
}

function bytes(text: string): Uint8Array {
  const parts = text.split(/\s+/).filter((p) => p !== '');
  return Uint8Array.from(parts, (p) => parseInt(p, 16));
}

describe('opcode table', () => {
  test('holds the 22 opcodes at their values, 18 unassigned', () => {
    expect(Object.keys(Opcode)).toHaveLength(22);
    expect(opcodeName(0x11)).toBe('MSG_RECV');
    expect(opcodeName(0xf0)).toBe('ERROR');
    expect(opcodeName(18)).toBeUndefined();
  });

  test.each([
    [5, '0x5'],
    [0x10, '0x10'],
    [0xfe, '0xfe'],
    [0, '0x0'],
  ])('opcode %i logs as %s', (value, text) => {
    expect(opcodeHex(value)).toBe(text);
  });
});

describe('encodeFrame', () => {
  test.each<[string, number, WireMap | undefined, string]>([
    [
      'join with since-seq 300 (34 bytes)',
      Opcode.CHAN_JOIN,
      { channel_id: 'general', since_seq: 300 },
      '21 82 aa 63 68 61 6e 6e 65 6c 5f 69 64 a7 67 65 6e 65 72 61 6c a9 73 69 6e 63 65 5f 73 65 71 cd 01 2c',
    ],
    [
      'join with since-seq 0 (32 bytes)',
      Opcode.CHAN_JOIN,
      { channel_id: 'general', since_seq: 0 },
      '21 82 aa 63 68 61 6e 6e 65 6c 5f 69 64 a7 67 65 6e 65 72 61 6c a9 73 69 6e 63 65 5f 73 65 71 00',
    ],
    [
      'typing (21 bytes)',
      Opcode.TYPING,
      { channel_id: 'general' },
      '41 81 aa 63 68 61 6e 6e 65 6c 5f 69 64 a7 67 65 6e 65 72 61 6c',
    ],
    ['channel list is one byte', Opcode.CHAN_LIST, undefined, '23'],
    ['pong is one byte', Opcode.PONG, undefined, 'ff'],
  ])('%s', (_name, opcode, payload, expected) => {
    const frame = encodeFrame(opcode, payload);
    expect(hex(frame)).toBe(expected);
    expect(frame.length).toBe(bytes(expected).length);
  });

  // Each value encoded as the only entry of {v: value}; the bytes after "81 a1 76".
  test.each<[string, WireValue, string]>([
    ['0', 0, '00'],
    ['127 as positive fixint', 127, '7f'],
    ['200 as uint 8, never int 16', 200, 'cc c8'],
    ['255 as uint 8', 255, 'cc ff'],
    ['256 as uint 16', 256, 'cd 01 00'],
    ['65536 as uint 32', 65536, 'ce 00 01 00 00'],
    ['2^32 as uint 64', 2 ** 32, 'cf 00 00 00 01 00 00 00 00'],
    ['2^53 - 1 as uint 64', 2 ** 53 - 1, 'cf 00 1f ff ff ff ff ff ff'],
    ['2^53 as float 64', 2 ** 53, 'cb 43 40 00 00 00 00 00 00'],
    ['-1 as negative fixint', -1, 'ff'],
    ['-32 as negative fixint', -32, 'e0'],
    ['-33 as int 8', -33, 'd0 df'],
    ['-129 as int 16', -129, 'd1 ff 7f'],
    ['-32769 as int 32', -32769, 'd2 ff ff 7f ff'],
    ['-2^31 - 1 as int 64', -(2 ** 31) - 1, 'd3 ff ff ff ff 7f ff ff ff'],
    ['0.5 as float 64', 0.5, 'cb 3f e0 00 00 00 00 00 00'],
    ['true', true, 'c3'],
    ['false', false, 'c2'],
    ['null as nil', null, 'c0'],
    ['missing value as nil', undefined, 'c0'],
    ['31-byte text as fixstr', 'a'.repeat(31), 'bf ' + '61 '.repeat(31)],
    ['32-byte text as str 8', 'a'.repeat(32), 'd9 20 ' + '61 '.repeat(32)],
    ['256-byte text as str 16', 'a'.repeat(256), 'da 01 00 ' + '61 '.repeat(256)],
    ['UTF-8 text', 'é', 'a2 c3 a9'],
    ['a surrogate pair as one 4-byte character', '😀', 'a4 f0 9f 98 80'],
    ['a lone high surrogate as U+FFFD', 'a\uD800', 'a4 61 ef bf bd'],
    ['a lone low surrogate as U+FFFD', '\uDC00b', 'a4 ef bf bd 62'],
    ['a lone surrogate deep inside as U+FFFD', [{ t: ['\uD83D'] }], '91 81 a1 74 91 a3 ef bf bd'],
    ['15 entries as fixarray', new Array(15).fill(1), '9f ' + '01 '.repeat(15)],
    ['16 entries as array 16', new Array(16).fill(1), 'dc 00 10 ' + '01 '.repeat(16)],
    ['bytes as bin 8', Uint8Array.of(1, 2), 'c4 02 01 02'],
    ['a time without fraction as timestamp 32', new Date(1000), 'd6 ff 00 00 00 01'],
    ['a time with milliseconds as timestamp 64', new Date(1500), 'd7 ff 77 35 94 00 00 00 00 01'],
    ['a time before 1970 as timestamp 96', new Date(-1000), 'c7 0c ff 00 00 00 00 ff ff ff ff ff ff ff ff'],
    ['another extension as its type and bytes', new ExtData(5, Uint8Array.of(9)), 'd4 05 09'],
  ])('%s', (_name, value, expected) => {
    const frame = encodeFrame(Opcode.MSG_SEND, { v: value });
    expect(hex(frame.subarray(4))).toBe(hex(bytes(expected)));
    expect(hex(frame.subarray(0, 4))).toBe('10 81 a1 76');
  });

  test('keys go out in the order the map was built, not sorted', () => {
    const frame = encodeFrame(Opcode.MSG_REACT, { seq: 1, channel_id: 'c', emoji: 'x', remove: false });
    const decoded = decodeFrame(frame);
    expect(Object.keys(decoded?.body ?? {})).toEqual(['seq', 'channel_id', 'emoji', 'remove']);
    expect(hex(frame.subarray(0, 6))).toBe('15 84 a3 73 65 71');
  });

  test('a lone surrogate in a key goes out as U+FFFD and the caller’s map is left alone', () => {
    const payload = { ['k\uD800']: 1, ok: 'x' };
    expect(hex(encodeFrame(Opcode.ERROR, payload))).toBe('f0 82 a4 6b ef bf bd 01 a2 6f 6b a1 78');
    expect(Object.keys(payload)).toEqual(['k\uD800', 'ok']);
  });

  test('16 keys take map 16', () => {
    const map: Record<string, number> = {};
    for (let i = 0; i < 16; i++) map['k' + String.fromCharCode(97 + i)] = i;
    expect(hex(encodeFrame(Opcode.ERROR, map).subarray(0, 4))).toBe('f0 de 00 10');
  });

  function nested(levels: number): WireMap {
    let value: WireMap = {};
    for (let i = 1; i < levels; i++) value = { a: value };
    return value;
  }

  test(`nesting of ${MAX_DEPTH} levels goes out`, () => {
    expect(encodeFrame(Opcode.MSG_SEND, nested(MAX_DEPTH)).length).toBe(1 + 1 + (MAX_DEPTH - 1) * 3);
  });

  test.each([
    ['nesting deeper than the limit', nested(MAX_DEPTH + 1)],
    ['a value the format has no form for', { f: (() => 1) as unknown as WireValue }],
  ])('%s is refused with an error', (_name, payload) => {
    expect(() => encodeFrame(Opcode.MSG_SEND, payload)).toThrow(FrameError);
  });

  test.each([-1, 256, 1.5, NaN])('opcode %s is refused', (opcode) => {
    expect(() => encodeFrame(opcode)).toThrow(FrameError);
  });
});

describe('decodeFrame', () => {
  test('a message of 0 bytes is nothing', () => {
    expect(decodeFrame(new Uint8Array(0))).toBeNull();
  });

  test('a bare opcode carries an empty map', () => {
    expect(decodeFrame(Uint8Array.of(0xfe))).toEqual({ opcode: 0xfe, body: {} });
  });

  test('reads from an ArrayBuffer and from a view into a larger buffer', () => {
    const frame = encodeFrame(Opcode.TYPING, { channel_id: 'general' });
    expect(decodeFrame(frame.slice().buffer)?.body).toEqual({ channel_id: 'general' });
    const padded = new Uint8Array(frame.length + 4);
    padded.set(frame, 2);
    expect(decodeFrame(padded.subarray(2, 2 + frame.length))?.body).toEqual({ channel_id: 'general' });
  });

  // Body bytes after the opcode 0x11, and what the map's "v" holds.
  test.each<[string, string, unknown]>([
    ['uint 64 as a number', '81 a1 76 cf 00 00 00 01 00 00 00 00', 2 ** 32],
    ['int 64 as a number', '81 a1 76 d3 ff ff ff ff ff ff ff ff', -1],
    ['int 16', '81 a1 76 d1 ff 7f', -129],
    ['float 32', '81 a1 76 ca 3f c0 00 00', 1.5],
    ['float 64', '81 a1 76 cb 3f e0 00 00 00 00 00 00', 0.5],
    ['nil', '81 a1 76 c0', null],
    ['str 8', '81 a1 76 d9 02 68 69', 'hi'],
    ['str 16', '81 a1 76 da 00 02 68 69', 'hi'],
    ['str 32', '81 a1 76 db 00 00 00 02 68 69', 'hi'],
    ['bin 16 as bytes', '81 a1 76 c5 00 02 01 02', Uint8Array.of(1, 2)],
    ['array 16', '81 a1 76 dc 00 02 01 02', [1, 2]],
    ['map 16', '81 a1 76 de 00 01 a1 6b 01', { k: 1 }],
    ['timestamp 32 as a time', '81 a1 76 d6 ff 00 00 00 01', new Date(1000)],
    ['timestamp 64 as a time', '81 a1 76 d7 ff 77 35 94 00 00 00 00 01', new Date(1500)],
    ['timestamp 96 as a time', '81 a1 76 c7 0c ff 00 00 00 00 ff ff ff ff ff ff ff ff', new Date(-1000)],
    ['another extension as type and bytes', '81 a1 76 d5 07 aa bb', new ExtData(7, Uint8Array.of(0xaa, 0xbb))],
    ['ext 8 as type and bytes', '81 a1 76 c7 01 03 cc', new ExtData(3, Uint8Array.of(0xcc))],
  ])('accepts %s', (_name, body, expected) => {
    const frame = decodeFrame(bytes('11 ' + body));
    expect(frame?.opcode).toBe(0x11);
    expect(frame?.body.v).toEqual(expected);
  });

  test('an integer map key is accepted', () => {
    expect(decodeFrame(bytes('11 81 05 a1 78'))?.body).toEqual({ 5: 'x' });
  });

  test.each<[string, string]>([
    ['a stray byte after the body', '11 80 00'],
    ['a cut value', '11 81 a1 76 cd 01'],
    ['the unassigned type byte 0xc1', '11 81 a1 76 c1'],
    ['a bare 0xc1 body', '11 c1'],
    ['a nil map key', '11 81 c0 01'],
    ['an array map key', '11 81 90 01'],
    ['a float map key', '11 81 cb 3f e0 00 00 00 00 00 00 01'],
    ['a bytes map key', '11 81 c4 01 00 01'],
    ['the key __proto__', '11 81 a9 5f 5f 70 72 6f 74 6f 5f 5f 80'],
    ['a timestamp of 6 bytes', '11 81 a1 76 c7 06 ff 00 00 00 00 00 01'],
    ['a body that is not a map', '11 2a'],
    ['a body that is an array', '11 91 01'],
    ['a map claiming more entries than it holds', '11 df ff ff ff ff'],
  ])('refuses %s', (_name, frame) => {
    expect(() => decodeFrame(bytes(frame))).toThrow(FrameError);
  });

  // Each claims more than the frame's bytes could hold; refused before anything is allocated.
  test.each<[string, string]>([
    ['an array of 2^25 entries in 9 bytes', '11 81 a1 76 dd 02 00 00 00'],
    ['a map of 2^31 entries', '11 df 80 00 00 00'],
    ['text of 4 GiB', '11 81 a1 76 db ff ff ff ff'],
    ['bytes of 1 GiB', '11 81 a1 76 c6 40 00 00 00'],
    ['an extension of 1 GiB', '11 81 a1 76 c9 40 00 00 00 07'],
  ])('refuses %s by its declared length', (_name, frame) => {
    expect(() => decodeFrame(bytes(frame))).toThrow(/length/);
  });

  test('a long but honest array still decodes', () => {
    const list = Array.from({ length: 5000 }, (_, i) => i % 100);
    expect(decodeFrame(encodeFrame(Opcode.MSG_RECV, { list }))?.body.list).toEqual(list);
  });

  test('deep nesting decodes without exhausting the stack', () => {
    const depth = 100_000;
    const buf = new Uint8Array(1 + depth * 3 + 1);
    buf[0] = 0x11;
    for (let i = 0; i < depth; i++) buf.set([0x81, 0xa1, 0x61], 1 + i * 3);
    buf[buf.length - 1] = 0x80;
    expect(decodeFrame(buf)?.opcode).toBe(0x11);
  });

  test('what goes out comes back as it was', () => {
    const payload = {
      request_id: 'web_1700000000000',
      channel_id: 42,
      content: 'hello ✓',
      reply_to: 0,
      nested: { list: [1, -2, 3.25, 'x', null, true] },
    };
    expect(decodeFrame(encodeFrame(Opcode.MSG_SEND, payload))).toEqual({ opcode: Opcode.MSG_SEND, body: payload });
  });
});

describe('codec properties', () => {
  const seed = { seed: 20261215, numRuns: 300 };

  test('an integer of 0 and above never takes a signed form, and comes back equal', () => {
    fc.assert(
      fc.property(fc.maxSafeNat(), (n) => {
        const body = encodeFrame(Opcode.MSG_SEND, { v: n }).subarray(4);
        expect([0xd0, 0xd1, 0xd2, 0xd3, 0xcb]).not.toContain(body[0]);
        expect(decodeFrame(encodeFrame(Opcode.MSG_SEND, { v: n }))?.body.v).toBe(n);
      }),
      seed,
    );
  });

  test('an integer takes the shortest form for its size', () => {
    const size = (n: number): number => {
      if (n >= -32 && n < 128) return 1;
      if (n >= 0) return n < 0x100 ? 2 : n < 0x10000 ? 3 : n < 0x100000000 ? 5 : 9;
      return n >= -0x80 ? 2 : n >= -0x8000 ? 3 : n >= -0x80000000 ? 5 : 9;
    };
    fc.assert(
      fc.property(fc.maxSafeInteger(), (n) => {
        expect(encodeFrame(Opcode.MSG_SEND, { v: n }).length - 4).toBe(size(n));
      }),
      seed,
    );
  });

  // Values the wire carries, without -0 (it comes back as 0) and with text keys that are not
  // integer-like (an object lists those first, whatever order they were built in).
  const key = fc.string({ maxLength: 8 }).filter((k) => !/^(0|[1-9][0-9]*)$/.test(k) && k !== '__proto__');
  const leaf = fc.oneof(
    fc.constant(null),
    fc.boolean(),
    fc.integer(),
    fc.double({ noNaN: true }).filter((d) => !Object.is(d, -0)),
    fc.string(),
    fc.uint8Array({ maxLength: 8 }),
  );
  const { value } = fc.letrec<{ value: WireValue }>((tie) => ({
    value: fc.oneof(
      { depthSize: 'small', withCrossShrink: true },
      leaf,
      fc.array(tie('value'), { maxLength: 4 }),
      fc.dictionary(key, tie('value'), { maxKeys: 4 }),
    ),
  }));

  test('what goes out comes back equal, keys in the order built', () => {
    fc.assert(
      fc.property(fc.dictionary(key, value, { maxKeys: 6 }), (map) => {
        const back = decodeFrame(encodeFrame(Opcode.MSG_SEND, map));
        expect(back?.body).toEqual(map);
        expect(Object.keys(back?.body ?? {})).toEqual(Object.keys(map));
      }),
      seed,
    );
  });

  // Fuzz: bytes from the network either make a frame or a FrameError, quickly, and never more.
  test('any bytes decode to a map or fail with a FrameError', () => {
    const frame = fc.oneof(
      fc.uint8Array({ minLength: 1, maxLength: 64 }),
      // Valid frames with a few bytes changed reach deeper into the decoder than noise does.
      fc
        .tuple(fc.dictionary(key, value, { maxKeys: 4 }), fc.array(fc.tuple(fc.nat(), fc.nat(255)), { maxLength: 3 }))
        .map(([map, flips]) => {
          const b = encodeFrame(Opcode.MSG_RECV, map).slice();
          for (const [at, v] of flips) b[at % b.length] = v;
          return b;
        }),
    );
    fc.assert(
      fc.property(frame, (b) => {
        try {
          const f = decodeFrame(b);
          expect(f === null || (typeof f.body === 'object' && !Array.isArray(f.body))).toBe(true);
        } catch (err) {
          expect(err).toBeInstanceOf(FrameError);
        }
      }),
      { seed: 20261215, numRuns: Number(process.env.TINDREL_FUZZ_RUNS ?? 2000) },
    );
  });
});
