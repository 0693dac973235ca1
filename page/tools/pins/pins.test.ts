import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { selectChannel } from '../../chat/channels';
import { onMessageDelete, onMessageEdit } from '../../chat/handlers';
import { channel, fixture, historyRecord, showChannel } from '../../chat/test-env';
import { loadPins, loadPinsAfterSelect, pinCountText, pinPreview, togglePin } from './pins';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const pin = (seq: number, content = `m${seq}`, sender_name = 'Bo') => historyRecord(seq, { content, sender_name });
const PINS = 'GET /api/v1/pins/c1';

describe('pins of the current channel', () => {
  test('each selection loads its channel’s pins once its history has settled', async () => {
    const f = fixture();
    loadPinsAfterSelect(f.store);
    f.routes.set('GET /api/v1/channels/c1/messages', { body: { messages: [historyRecord(5)] } });
    f.routes.set(PINS, { body: { pins: [pin(5), pin(2)] } });
    await selectChannel(f.store, channel('c1'));
    await vi.waitFor(() => expect([...f.store.pinnedSeqs.value]).toEqual([5, 2]));
    expect(f.requests.map((r) => r.line)).toEqual([
      'GET http://svc/api/v1/channels/c1/messages?limit=30&direction=older',
      'GET http://svc/api/v1/pins/c1',
    ]);
  });

  test.each([
    ['an error status', { status: 500 }, false],
    ['no answer', { fail: true }, true],
  ])('%s keeps the channel’s pins', async (_name, route, logged) => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set(PINS, { body: { pins: [pin(3)] } });
    await loadPins(f.store);
    f.routes.set(PINS, route);
    await loadPins(f.store);
    expect([...f.store.pinnedSeqs.value]).toEqual([3]);
    expect(vi.mocked(console.log).mock.calls.some((c) => c[0] === 'Failed to fetch pins:')).toBe(logged);
  });

  test('another channel’s pins never show, even when its own pins fail to load or come late', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set(PINS, { body: { pins: [pin(3)] } });
    await loadPins(f.store);
    showChannel(f, 'c2');
    f.routes.set('GET /api/v1/pins/c2', { fail: true });
    await loadPins(f.store);
    expect([f.store.pinnedMessages.value, f.store.pinnedSeqs.value.size]).toEqual([[], 0]);

    let release = () => {};
    f.routes.set('GET /api/v1/pins/c2', { gate: new Promise<void>((r) => (release = r)), body: { pins: [pin(9)] } });
    const late = loadPins(f.store);
    showChannel(f, 'c1');
    await loadPins(f.store);
    release();
    await late;
    expect([...f.store.pinnedSeqs.value]).toEqual([3]);
  });

  test('a load answering after a later one does not bring back the older pins', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    let release = () => {};
    f.routes.set(PINS, { gate: new Promise<void>((r) => (release = r)), body: { pins: [pin(3)] } });
    const slow = loadPins(f.store);
    f.routes.set(PINS, { body: { pins: [pin(3), pin(8)] } });
    await loadPins(f.store);
    release();
    await slow;
    expect([...f.store.pinnedSeqs.value]).toEqual([3, 8]);
  });

  test('togglePin pins what is not pinned and unpins what is, then reloads, whatever the status', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set(PINS, { body: { pins: [pin(3)] } });
    await loadPins(f.store);
    f.routes.set('POST /api/v1/pins/c1', { status: 403 });
    await togglePin(f.store, { Seq: 8 });
    f.routes.set('DELETE /api/v1/pins/c1', {});
    await togglePin(f.store, { seq: 3 });
    const lines = f.requests.map((r) => `${r.line} ${r.body ?? ''}`.trim());
    expect(lines).toEqual([
      'GET http://svc/api/v1/pins/c1',
      'POST http://svc/api/v1/pins/c1 {"seq":8}',
      'GET http://svc/api/v1/pins/c1',
      'DELETE http://svc/api/v1/pins/c1?seq=3',
      'GET http://svc/api/v1/pins/c1',
    ]);
  });

  test('a pinned message edited or deleted shows so in the pinned bar at once, loaded in the timeline or not', async () => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(5, { content: 'old' })]);
    f.routes.set(PINS, { body: { pins: [pin(2, 'first'), pin(5, 'old'), pin(7, 'third')] } });
    await loadPins(f.store);
    onMessageEdit(f.store, { channel_id: 'c1', seq: 5, content: 'new' });
    onMessageEdit(f.store, { channel_id: 'c1', seq: 2, content: 'first, edited' });
    onMessageEdit(f.store, { channel_id: 'c2', seq: 7, content: 'elsewhere' });
    onMessageDelete(f.store, { channel_id: 'c1', seq: 7 });
    onMessageDelete(f.store, { channel_id: 'c2', seq: 2 });
    expect(f.store.pinnedMessages.value.map((p) => [p.seq, p.content])).toEqual([
      [2, 'first, edited'],
      [5, 'new'],
    ]);
    expect([...f.store.pinnedSeqs.value]).toEqual([2, 5]);
    expect(pinPreview(f.store.pinnedMessages.value)).toEqual({ name: 'Bo', text: 'new' });
  });

  test('a pin request with no answer is logged and nothing is reloaded', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set('POST /api/v1/pins/c1', { fail: true });
    await togglePin(f.store, { seq: 4 });
    expect(f.requests).toHaveLength(1);
    expect(console.log).toHaveBeenCalledWith('Pin error:', expect.any(Error));
  });
});

describe('the pinned bar', () => {
  test.each([
    [1, '1 pinned message'],
    [2, '2 pinned messages'],
    [11, '11 pinned messages'],
  ])('%i → %s', (n, text) => expect(pinCountText(n)).toBe(text));

  const x = (n: number) => 'x'.repeat(n);
  test.each([
    ['the last pin in the service’s order', [pin(1, 'older', 'Ann'), pin(9, 'newer', 'Cy')], { name: 'Cy', text: 'newer' }],
    ['exactly 80 characters are shown whole', [pin(1, x(80))], { name: 'Bo', text: x(80) }],
    ['81 are cut at 80 and marked', [pin(1, x(81))], { name: 'Bo', text: `${x(80)}…` }],
    ['a capitalised record', [{ Seq: 2, SenderName: 'Di', Content: 'hi' }], { name: 'Di', text: 'hi' }],
  ])('preview: %s', (_name, pins, preview) => expect(pinPreview(pins)).toEqual(preview));

  test('no pins, no preview', () => expect(pinPreview([])).toBeNull());
});
