import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import fc from 'fast-check';
import { Opcode, encodeFrame, type WireMap } from './frame';
import { nextReconnectDelay, RealtimeClient } from './realtime-client';
import { wsAddress } from './address';
import { FakeNetwork, REALTIME_EVENTS } from './testing';

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
}

let warn: MockInstance;
let error: MockInstance;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** A client whose socket is open, with the AUTH frame already taken off the sent list. */
function openClient(): { client: RealtimeClient; net: FakeNetwork } {
  const net = new FakeNetwork();
  const client = new RealtimeClient('ws://test/ws', net.options);
  client.connect('td_key');
  net.socket.open();
  net.socket.sent.length = 0;
  return { client, net };
}

/** Registers a recorder on every event; returns what was raised, in order. */
function record(client: RealtimeClient): Array<[string, unknown]> {
  const seen: Array<[string, unknown]> = [];
  for (const event of REALTIME_EVENTS) client.on(event, (payload: unknown) => seen.push([event, payload]));
  return seen;
}

describe('address', () => {
  test.each([
    ['http://127.0.0.1:8787', 'ws://127.0.0.1:8787/ws'],
    ['https://chat.example', 'wss://chat.example/ws'],
    ['https://chat.example/', 'wss://chat.example//ws'],
    ['http://host/base', 'ws://host/base/ws'],
    ['ws://already', 'ws://already/ws'],
  ])('%s gives %s', (serverUrl, address) => {
    expect(wsAddress(serverUrl)).toBe(address);
  });

  test('an empty server URL means the page origin', () => {
    expect(wsAddress('')).toBe(location.origin.replace(/^http/, 'ws') + '/ws');
  });
});

describe('connection', () => {
  test('opens a socket to the address, asks for whole buffers, and authenticates on open', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('wss://chat.example/ws', net.options);
    expect(net.sockets).toHaveLength(0);
    client.connect('td_k1');
    expect(net.socket.url).toBe('wss://chat.example/ws');
    expect(net.socket.binaryType).toBe('arraybuffer');
    expect(net.socket.sent).toHaveLength(0);
    net.socket.open();
    // 01, map of 2, "method" "apikey", "key" "td_k1"
    expect(hex(net.socket.sent[0])).toBe(
      '01 82 a6 6d 65 74 68 6f 64 a6 61 70 69 6b 65 79 a3 6b 65 79 a5 74 64 5f 6b 31',
    );
    expect(client._apiKey).toBe('td_k1');
  });

  test('AUTH_OK authenticates and keeps the user fields; the close clears it', () => {
    const { client, net } = openClient();
    const seen = record(client);
    const body = { session_id: 's1', user_id: 7, user_name: 'ada', id: 'u7', channels: [] };
    net.socket.receive(Opcode.AUTH_OK, body);
    expect(client.authenticated).toBe(true);
    expect([client.sessionId, client.userId, client.userName]).toEqual(['s1', 7, 'ada']);
    expect(seen).toEqual([['connected', body]]);
    net.socket.finishClose();
    expect(client.authenticated).toBe(false);
    expect(seen[1]).toEqual(['disconnected', undefined]);
  });

  test('a bare AUTH_OK authenticates with every user field absent', () => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receiveBytes(Uint8Array.of(Opcode.AUTH_OK));
    expect(client.authenticated).toBe(true);
    expect([client.sessionId, client.userId, client.userName]).toEqual([undefined, undefined, undefined]);
    expect(seen).toEqual([['connected', {}]]);
  });

  test('AUTH_ERR raises authError and leaves the connection open', () => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receive(Opcode.AUTH_ERR, { message: 'account pending approval' });
    expect(seen).toEqual([['authError', { message: 'account pending approval' }]]);
    expect(net.socket.closeRequested).toBe(false);
    expect(client.authenticated).toBe(false);
  });

  test('a socket error is logged and changes nothing else', () => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.error();
    expect(error).toHaveBeenCalledWith('[tdtp] error:', { type: 'error' });
    expect(seen).toEqual([]);
    expect(net.sockets).toHaveLength(1);
  });
});

describe('dispatch', () => {
  const body = { channel_id: 'c1', seq: 3, extra: [1, 2] };
  test.each<[string, number, string]>([
    ['MSG_RECV', Opcode.MSG_RECV, 'message'],
    ['MSG_EDIT_RECV', Opcode.MSG_EDIT_RECV, 'messageEdit'],
    ['MSG_DELETE_RECV', Opcode.MSG_DELETE_RECV, 'messageDelete'],
    ['MSG_REACT_RECV', Opcode.MSG_REACT_RECV, 'messageReaction'],
    ['TYPING', Opcode.TYPING, 'typing'],
    ['PRESENCE', Opcode.PRESENCE, 'presence'],
    ['CHAN_INFO', Opcode.CHAN_INFO, 'channelInfo'],
    ['ERROR', Opcode.ERROR, 'error'],
  ])('%s raises %s with its map', (_name, opcode, event) => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receive(opcode, body);
    expect(seen).toEqual([[event, body]]);
    expect(net.socket.sent).toHaveLength(0);
  });

  test.each<[string, WireMap | null, unknown[]]>([
    ['its channels array', { channels: [{ id: 'a' }, { id: 'b' }] }, [{ id: 'a' }, { id: 'b' }]],
    ['an empty array when channels is absent', {}, []],
    ['an empty array for a bare frame', null, []],
    ['an empty array when channels is not an array', { channels: 'nope' }, []],
  ])('CHAN_LIST_RES raises channelList with %s', (_name, payload, expected) => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receive(Opcode.CHAN_LIST_RES, payload);
    expect(seen).toEqual([['channelList', expected]]);
  });

  test('PING is answered by a one-byte PONG and raises nothing', () => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receiveBytes(Uint8Array.of(0xfe));
    expect(net.socket.sent.map(hex)).toEqual(['ff']);
    expect(seen).toEqual([]);
  });

  test('an inbound PONG and a 0-byte message raise, send and log nothing', () => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receiveBytes(Uint8Array.of(0xff));
    net.socket.receiveBytes(new Uint8Array(0));
    expect(seen).toEqual([]);
    expect(net.socket.sent).toHaveLength(0);
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  test.each<[string, number, string]>([
    ['MSG_SEND, the page’s own direction', Opcode.MSG_SEND, '0x10'],
    ['MSG_EDIT', Opcode.MSG_EDIT, '0x13'],
    ['AUTH', Opcode.AUTH, '0x1'],
    ['an unassigned value', 5, '0x5'],
    ['the unassigned 18', 18, '0x12'],
  ])('inbound %s is logged as unhandled and raises nothing', (_name, opcode, text) => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.receive(opcode, { a: 1 });
    expect(warn).toHaveBeenCalledWith('[tdtp] unhandled type:', text, { a: 1 });
    expect(seen).toEqual([]);
  });

  test('a body that fails to decode drops that frame only', () => {
    const { client, net } = openClient();
    const seen = record(client);
    const good = encodeFrame(Opcode.MSG_RECV, { seq: 1 });
    net.socket.receiveBytes(Uint8Array.of(...good, 0x00));
    expect(seen).toEqual([]);
    expect(error).toHaveBeenCalledWith('[tdtp] decode error:', expect.stringContaining('0x11'));
    net.socket.receiveBytes(good);
    expect(seen).toEqual([['message', { seq: 1 }]]);
    expect(net.socket.closeRequested).toBe(false);
  });

  test('a text message is dropped with a log', () => {
    const { client, net } = openClient();
    const seen = record(client);
    net.socket.onmessage?.({ data: 'hello' });
    expect(seen).toEqual([]);
    expect(error).toHaveBeenCalledWith('[tdtp] decode error:', 'not a binary message');
  });

  test('a throwing callback ends that emission only', () => {
    const { client, net } = openClient();
    const calls: string[] = [];
    client
      .on('message', () => {
        calls.push('first');
        throw new Error('view fault');
      })
      .on('message', () => calls.push('second'));
    expect(() => net.socket.receive(Opcode.MSG_RECV, { seq: 1 })).toThrow('view fault');
    expect(calls).toEqual(['first']);
    client.on('typing', () => calls.push('typing'));
    net.socket.receive(Opcode.TYPING, { channel_id: 'c' });
    expect(calls).toEqual(['first', 'typing']);
  });

  test('callbacks run in registration order and on returns the client', () => {
    const { client, net } = openClient();
    const calls: string[] = [];
    const returned = client.on('presence', () => calls.push('a')).on('presence', () => calls.push('b'));
    expect(returned).toBe(client);
    net.socket.receive(Opcode.PRESENCE, { user_id: 'u', status: 'online', last_seen: 1 });
    expect(calls).toEqual(['a', 'b']);
  });

  test('a callback registered during an emission is first called by the next one', () => {
    const { client, net } = openClient();
    const calls: string[] = [];
    client.on('message', () => {
      calls.push('outer');
      client.on('message', () => calls.push('inner'));
    });
    net.socket.receive(Opcode.MSG_RECV, {});
    expect(calls).toEqual(['outer']);
    net.socket.receive(Opcode.MSG_RECV, {});
    expect(calls).toEqual(['outer', 'outer', 'inner']);
  });

  test('subscribe withdraws exactly its own callback', () => {
    const { client, net } = openClient();
    const calls: string[] = [];
    client.on('message', () => calls.push('kept'));
    const stop = client.subscribe('message', () => calls.push('view'));
    net.socket.receive(Opcode.MSG_RECV, {});
    stop();
    stop();
    net.socket.receive(Opcode.MSG_RECV, {});
    expect(calls).toEqual(['kept', 'view', 'kept']);
  });
});

describe('commands', () => {
  type Case = [string, (c: RealtimeClient) => unknown, number, Record<string, unknown> | null];
  test.each<Case>([
    ['joinChannel', (c) => c.joinChannel('general', 300), Opcode.CHAN_JOIN, { channel_id: 'general', since_seq: 300 }],
    ['joinChannel defaults since-seq to 0', (c) => c.joinChannel(12), Opcode.CHAN_JOIN, { channel_id: 12, since_seq: 0 }],
    ['leaveChannel', (c) => c.leaveChannel('g'), Opcode.CHAN_LEAVE, { channel_id: 'g' }],
    ['listChannels', (c) => c.listChannels(), Opcode.CHAN_LIST, null],
    [
      'sendMessage',
      (c) => c.sendMessage('g', 'hi', 41),
      Opcode.MSG_SEND,
      { request_id: 'web_1700000000000', channel_id: 'g', content: 'hi', reply_to: 41 },
    ],
    [
      'sendMessage with the caller\'s request id',
      (c) => c.sendMessage('g', 'hi', 0, 'web_7'),
      Opcode.MSG_SEND,
      { request_id: 'web_7', channel_id: 'g', content: 'hi', reply_to: 0 },
    ],
    [
      'sendMessage defaults reply_to to 0',
      (c) => c.sendMessage('g', 'hi'),
      Opcode.MSG_SEND,
      { request_id: 'web_1700000000000', channel_id: 'g', content: 'hi', reply_to: 0 },
    ],
    [
      'createChannel puts the type before the description',
      (c) => c.createChannel('room', 'about', 'private'),
      Opcode.CHAN_CREATE,
      { name: 'room', type: 'private', description: 'about' },
    ],
    [
      'createChannel defaults',
      (c) => c.createChannel('room'),
      Opcode.CHAN_CREATE,
      { name: 'room', type: 'public', description: '' },
    ],
    ['sendTyping', (c) => c.sendTyping('g'), Opcode.TYPING, { channel_id: 'g' }],
    ['editMessage', (c) => c.editMessage('g', 5, 'new'), Opcode.MSG_EDIT, { channel_id: 'g', seq: 5, content: 'new' }],
    ['deleteMessage', (c) => c.deleteMessage('g', 5), Opcode.MSG_DELETE, { channel_id: 'g', seq: 5 }],
    [
      'reactToMessage',
      (c) => c.reactToMessage('g', 5, '👍', true),
      Opcode.MSG_REACT,
      { channel_id: 'g', seq: 5, emoji: '👍', remove: true },
    ],
    [
      'reactToMessage defaults remove to false',
      (c) => c.reactToMessage('g', 5, '👍'),
      Opcode.MSG_REACT,
      { channel_id: 'g', seq: 5, emoji: '👍', remove: false },
    ],
  ])('%s', (_name, command, opcode, body) => {
    const { client, net } = openClient();
    command(client);
    expect(net.socket.sent).toHaveLength(1);
    const [frame] = net.socket.sentFrames();
    expect(frame.opcode).toBe(opcode);
    if (body === null) {
      expect(net.socket.sent[0]).toHaveLength(1);
    } else {
      // toEqual ignores key order; the keys are compared separately to pin it.
      expect(frame.body).toEqual(body);
      expect(Object.keys(frame.body)).toEqual(Object.keys(body));
    }
  });

  test('sendMessage sends reply_to 0 as the single byte 0x00 and a large seq as uint 64', () => {
    const { client, net } = openClient();
    client.sendMessage('g', 'x');
    expect(net.socket.sent[0][net.socket.sent[0].length - 1]).toBe(0x00);
    client.editMessage('g', 2 ** 32, 'y');
    expect(hex(net.socket.sent[1])).toContain('a3 73 65 71 cf 00 00 00 01 00 00 00 00');
  });

  test('two sends in the same millisecond carry different request ids', () => {
    const { client, net } = openClient();
    client.sendMessage('g', 'a');
    client.sendMessage('g', 'b');
    const [a, b] = net.socket.sentFrames().map((f) => f.body.request_id);
    expect(a).toBe('web_1700000000000');
    expect(b).toBe('web_1700000000001');
  });

  test('edits and reactions tell whether the frame went out', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('ws://test/ws', net.options);
    expect([client.editMessage('g', 1, 'x'), client.reactToMessage('g', 1, '👍')]).toEqual([false, false]);
    client.connect('k');
    net.socket.open();
    expect([client.editMessage('g', 1, 'x'), client.reactToMessage('g', 1, '👍')]).toEqual([true, true]);
  });

  test('sendMessage tells whether the frame went out', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('ws://test/ws', net.options);
    expect(client.sendMessage('g', 'before connect')).toBe(false);
    client.connect('k');
    expect(client.sendMessage('g', 'while connecting')).toBe(false);
    net.socket.open();
    expect(client.sendMessage('g', 'open')).toBe(true);
    net.socket.finishClose();
    expect(client.sendMessage('g', 'while waiting')).toBe(false);
    expect(net.sockets[0].sentFrames().map((f) => f.body.content)).toEqual([undefined, 'open']);
  });

  test.each<[string, (c: RealtimeClient) => unknown]>([
    ['listChannels', (c) => c.listChannels()],
    ['joinChannel', (c) => c.joinChannel('g')],
    ['sendTyping', (c) => c.sendTyping('g')],
    ['sendMessage', (c) => c.sendMessage('g', 'x')],
  ])('%s while waiting to reconnect sends, raises and logs nothing', (_name, command) => {
    const { client, net } = openClient();
    net.socket.finishClose();
    const seen = record(client);
    command(client);
    expect(net.sockets.flatMap((s) => s.sent)).toHaveLength(0);
    expect(seen).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  test('a payload that cannot be encoded sends nothing and is logged', () => {
    const { client, net } = openClient();
    let deep: Record<string, unknown> = {};
    for (let i = 0; i < 200; i++) deep = { a: deep };
    expect(client.sendMessage(deep as unknown as string, 'x')).toBe(false);
    expect(net.socket.sent).toHaveLength(0);
    expect(error).toHaveBeenCalledWith('[tdtp] encode error:', expect.any(String));
  });
});

describe('reconnect', () => {
  test.each([
    [1000, 2000],
    [2000, 4000],
    [16000, 30000],
    [30000, 30000],
  ])('after a wait of %i the next is %i', (delay, next) => {
    expect(nextReconnectDelay(delay)).toBe(next);
  });

  test('with the service down, attempts come at once, then after 1, 2, 4, 8, 16, 30, 30 s', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('ws://test/ws', net.options);
    const start = net.clock.now();
    const times: number[] = [];
    client.connect('k');
    for (let attempt = 0; attempt < 8; attempt++) {
      times.push(net.clock.now() - start);
      net.socket.finishClose();
      net.clock.runNext();
    }
    const waits = times.slice(1).map((t, i) => t - times[i]);
    expect(times[0]).toBe(0);
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
  });

  test('a connection that opened starts its next wait at 1000 ms again', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('ws://test/ws', net.options);
    client.connect('k');
    for (let i = 0; i < 3; i++) {
      net.socket.finishClose();
      net.clock.runNext();
    }
    expect(client._reconnectDelay).toBe(8000);
    net.socket.open();
    expect(client._reconnectDelay).toBe(1000);
    net.socket.finishClose();
    expect(net.clock.pendingDelays()).toEqual([1000]);
    net.clock.advance(999);
    expect(net.sockets).toHaveLength(4);
    net.clock.advance(1);
    expect(net.sockets).toHaveLength(5);
    // The reopened connection authenticates again with the same key.
    net.socket.open();
    expect(net.socket.sentFrames()[0]).toEqual({ opcode: Opcode.AUTH, body: { method: 'apikey', key: 'k' } });
  });

  test('at most one reconnect is pending', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('ws://test/ws', net.options);
    client.connect('k');
    net.socket.finishClose();
    client._scheduleReconnect();
    expect(net.clock.pendingDelays()).toEqual([1000]);
  });

  test('a "disconnected" callback that throws does not stop the reconnecting', () => {
    const { client, net } = openClient();
    const later = vi.fn();
    client.on('disconnected', () => {
      throw new Error('view fault');
    });
    client.on('disconnected', later);
    expect(() => net.socket.finishClose()).toThrow('view fault');
    expect(later).not.toHaveBeenCalled();
    expect(client.authenticated).toBe(false);
    expect(net.clock.pendingDelays()).toEqual([1000]);
    net.clock.runNext();
    expect(net.sockets).toHaveLength(2);
  });

  test('disconnect cancels a pending reconnect for good', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('ws://test/ws', net.options);
    client.connect('k');
    net.socket.finishClose();
    expect(net.clock.pendingDelays()).toHaveLength(1);
    client.disconnect();
    expect(net.clock.pendingDelays()).toHaveLength(0);
    net.clock.advance(10 * 60_000);
    expect(net.sockets).toHaveLength(1);
  });

  test('after disconnect the old connection’s close raises nothing and starts nothing', () => {
    const { client, net } = openClient();
    net.socket.receive(Opcode.AUTH_OK, { user_id: 'u' });
    const seen = record(client);
    client.disconnect();
    expect(net.socket.closeRequested).toBe(true);
    expect(client.ws).toBeNull();
    expect(client.authenticated).toBe(false);
    expect(client.handlers.size).toBe(0);
    expect(client._intentionalClose).toBe(true);
    net.socket.finishClose();
    net.clock.advance(60_000);
    expect(seen).toEqual([]);
    expect(net.sockets).toHaveLength(1);
  });

  test('a close that throws is ignored by disconnect', () => {
    const { client, net } = openClient();
    net.socket.close = () => {
      throw new Error('already gone');
    };
    expect(() => client.disconnect()).not.toThrow();
    expect(client.ws).toBeNull();
  });

  test('a socket that cannot even be created is logged and retried on the schedule', () => {
    const net = new FakeNetwork();
    const client = new RealtimeClient('bad address', net.options);
    const refusal = new SyntaxError('invalid URL');
    net.throwOnConnect = refusal;
    client.connect('k');
    expect(error).toHaveBeenCalledWith('[tdtp] error:', refusal);
    expect(client.ws).toBeNull();
    expect(net.clock.pendingDelays()).toEqual([1000]);
    net.clock.runNext();
    expect(net.sockets).toHaveLength(1);
  });

  test('a socket replaced by a new attempt no longer speaks for the client', () => {
    const { client, net } = openClient();
    const old = net.socket;
    const seen = record(client);
    client._doConnect();
    expect(old.closeRequested).toBe(true);
    net.socket.open();
    net.socket.receive(Opcode.AUTH_OK, {});
    old.finishClose();
    old.receive(Opcode.MSG_RECV, { seq: 1 });
    expect(client.authenticated).toBe(true);
    expect(seen.map(([event]) => event)).toEqual(['connected']);
    expect(net.clock.pendingDelays()).toEqual([]);
  });
});

describe('hostile input', () => {
  const knownGood = encodeFrame(Opcode.MSG_RECV, {
    seq: 9,
    channel_id: 'general',
    sender_id: 'u1',
    sender_name: 'Ada',
    content: 'hello',
    timestamp: 1_700_000_000,
  });

  // Valid frames of every inbound kind, to be mutated.
  const seeds = fc.constantFrom(
    knownGood,
    encodeFrame(Opcode.AUTH_OK, { session_id: 's', user_id: 1, user_name: 'n', channels: [{ id: 'a' }] }),
    encodeFrame(Opcode.CHAN_LIST_RES, { channels: [{ id: 'a', members: [{ id: 'm' }] }] }),
    encodeFrame(Opcode.MSG_REACT_RECV, { channel_id: 'c', seq: 1, reactions: [{ emoji: '👍', user_id: 'u' }] }),
    Uint8Array.of(0xfe),
  );

  const mutated = fc
    .tuple(seeds, fc.array(fc.tuple(fc.nat(), fc.integer({ min: 0, max: 255 }), fc.constantFrom('set', 'cut', 'insert'))))
    .map(([seed, edits]) => {
      let bytes = Array.from(seed);
      for (const [at, value, kind] of edits) {
        const i = bytes.length === 0 ? 0 : at % bytes.length;
        if (kind === 'set' && bytes.length > 0) bytes[i] = value;
        else if (kind === 'cut') bytes = bytes.slice(0, i);
        else bytes.splice(i, 0, value);
      }
      return Uint8Array.from(bytes);
    });

  const frames = fc.oneof(fc.uint8Array({ maxLength: 64 }), mutated);

  test('random and mutated frames never throw out of the handler, and a valid frame still dispatches', () => {
    fc.assert(
      fc.property(fc.array(frames, { maxLength: 20 }), (inputs) => {
        const { client, net } = openClient();
        const messages: unknown[] = [];
        client.on('message', (m) => messages.push(m));
        for (const input of inputs) net.socket.receiveBytes(input);
        messages.length = 0;
        net.socket.receiveBytes(knownGood);
        expect(messages).toEqual([
          { seq: 9, channel_id: 'general', sender_id: 'u1', sender_name: 'Ada', content: 'hello', timestamp: 1_700_000_000 },
        ]);
      }),
      { seed: 20261215, numRuns: 500 },
    );
  });
});
