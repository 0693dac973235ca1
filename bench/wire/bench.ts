// Frames decoded and dispatched per second for a realistic inbound message, against the floor:
// a bare decode of the same body bytes by the codec alone (one reused decoder, its fastest form).
// Rounds alternate the two sides (A/B, B/A) so drift in machine speed hits both alike; the figure
// is the median of the per-round ratios.

import { Decoder } from '@msgpack/msgpack';
import { encodeFrame, Opcode } from '../../page/wire/frame';
import { RealtimeClient, type SocketConstructor, type SocketLike } from '../../page/wire/realtime-client';

const TARGET = 0.7;
const ROUNDS = Number(process.env.WIRE_BENCH_ROUNDS ?? 21);
const ITERATIONS = Number(process.env.WIRE_BENCH_ITERATIONS ?? 50_000);

// A message as the service broadcasts it: both spellings of some fields, a text of ordinary length.
const frame = encodeFrame(Opcode.MSG_RECV, {
  seq: 48213,
  channel_id: 'general',
  sender_id: 'u_7f3a9c21',
  sender_name: 'Margarethe Oyelaran',
  content:
    'Deploy is done — the new build is live on staging. @ops please check the dashboards; ' +
    'I will watch error rates for the next hour 👀',
  timestamp: 1_765_770_000,
  reply_to: 48190,
  sender_avatar: 'https://cdn.example.invalid/avatars/u_7f3a9c21.png',
  edited: false,
  Seq: 48213,
  ChannelID: 'general',
});
const body = frame.subarray(1);
// What a socket hands over: the whole message as its own ArrayBuffer.
const buffer = frame.slice().buffer;

// A socket that is open at once and lets the bench deliver messages straight to the client.
let deliver: (data: ArrayBuffer) => void = () => {};
class BenchSocket implements SocketLike {
  binaryType = 'blob';
  readyState = 1;
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  constructor() {
    deliver = (data) => this.onmessage?.({ data });
  }
  send(): void {}
  close(): void {}
}

let received = 0;
let sink = 0;
const client = new RealtimeClient('ws://bench/ws', { WebSocket: BenchSocket as unknown as SocketConstructor });
client.on('message', (m) => {
  received++;
  sink += typeof m.seq === 'number' ? m.seq : 0;
});
client.connect('bench');

const decoder = new Decoder();

function clientSide(n: number): number {
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) deliver(buffer);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function floorSide(n: number): number {
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) {
    const m = decoder.decode(body) as { seq?: number };
    sink += m.seq ?? 0;
  }
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// Warm both paths until the engine has optimised them.
clientSide(ITERATIONS);
floorSide(ITERATIONS);
if (received !== ITERATIONS) throw new Error(`dispatched ${received} of ${ITERATIONS} frames`);

const ratios: number[] = [];
const clientRates: number[] = [];
const floorRates: number[] = [];
for (let r = 0; r < ROUNDS; r++) {
  let a: number;
  let b: number;
  if (r % 2 === 0) {
    a = clientSide(ITERATIONS);
    b = floorSide(ITERATIONS);
  } else {
    b = floorSide(ITERATIONS);
    a = clientSide(ITERATIONS);
  }
  clientRates.push(ITERATIONS / a);
  floorRates.push(ITERATIONS / b);
  ratios.push(b / a);
}

const median = (xs: number[]) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)];
const fmt = (x: number) => Math.round(x).toLocaleString('en-US');
console.log(`frame: MSG_RECV, ${frame.length} bytes; ${ROUNDS} rounds of ${fmt(ITERATIONS)} frames`);
console.log(`decoded and dispatched: ${fmt(median(clientRates))} frames/s (median)`);
console.log(`bare codec decode:      ${fmt(median(floorRates))} frames/s (median)`);
const ratio = median(ratios);
console.log(
  `ratio ${ratio.toFixed(3)} (rounds ${Math.min(...ratios).toFixed(3)}..${Math.max(...ratios).toFixed(3)}); ` +
    `target >= ${TARGET}: ${ratio >= TARGET ? 'met' : 'NOT met'}`,
);
if (sink === 0) console.log('(sink)');
