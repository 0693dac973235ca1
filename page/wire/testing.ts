// Test doubles for the realtime connection: a socket the test opens, feeds and closes by hand,
// and a clock whose timers fire only when the test advances it. Views' tests use them to drive a
// real RealtimeClient:
//
//   const net = new FakeNetwork();
//   const client = new RealtimeClient('ws://test/ws', net.options);
//   client.connect('key');
//   net.socket.open();                                  // the client sends AUTH
//   net.socket.receive(Opcode.AUTH_OK, { user_id: 'u1' });
//   net.socket.sentFrames();                            // what the client sent, decoded

import { decodeFrame, encodeFrame, type WireFrame, type WireMap } from './frame';
import type {
  Clock,
  RealtimeClientOptions,
  RealtimeEventName,
  SocketConstructor,
  SocketLike,
  TimerHandle,
} from './realtime-client';

/** Every event the client raises, for recorders in tests. */
export const REALTIME_EVENTS: readonly RealtimeEventName[] = [
  'connected',
  'authError',
  'message',
  'messageEdit',
  'messageDelete',
  'messageReaction',
  'typing',
  'presence',
  'channelInfo',
  'channelList',
  'error',
  'disconnected',
];

export const CONNECTING = 0;
export const OPEN = 1;
export const CLOSING = 2;
export const CLOSED = 3;

export class FakeSocket implements SocketLike {
  binaryType = 'blob';
  readyState = CONNECTING;
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  /** Every binary message the client sent, as sent. */
  readonly sent: Uint8Array[] = [];
  /** Whether the client asked to close this socket. */
  closeRequested = false;

  constructor(readonly url: string) {}

  send(data: Uint8Array): void {
    if (this.readyState !== OPEN) throw new Error('send on a socket that is not open');
    this.sent.push(data.slice());
  }

  close(): void {
    this.closeRequested = true;
    if (this.readyState === CLOSED) return;
    // A real socket closes later, with a close event; `finishClose` delivers it.
    this.readyState = CLOSING;
  }

  // ---- the service's side ----

  open(): void {
    this.readyState = OPEN;
    this.onopen?.({ type: 'open' });
  }

  /** Delivers raw bytes as one binary message (an ArrayBuffer, as the client asks for). */
  receiveBytes(bytes: Uint8Array): void {
    const copy = bytes.slice();
    this.onmessage?.({ data: copy.buffer });
  }

  /** Delivers one frame built from an opcode and an optional body. */
  receive(opcode: number, body?: WireMap | null): void {
    this.receiveBytes(encodeFrame(opcode, body));
  }

  /** The connection ends (refused, dropped, or after the client's own close). */
  finishClose(): void {
    if (this.readyState === CLOSED) return;
    this.readyState = CLOSED;
    this.onclose?.({ type: 'close' });
  }

  error(): void {
    this.onerror?.({ type: 'error' });
  }

  /** The client's frames, decoded. */
  sentFrames(): WireFrame[] {
    return this.sent.map((b) => decodeFrame(b)).filter((f): f is WireFrame => f !== null);
  }
}

interface PendingTimer {
  id: number;
  at: number;
  callback: () => void;
}

export class FakeClock implements Clock {
  private current: number;
  private nextId = 1;
  private timers: PendingTimer[] = [];

  constructor(start = 1_700_000_000_000) {
    this.current = start;
  }

  now(): number {
    return this.current;
  }

  setTimeout(callback: () => void, ms: number): TimerHandle {
    const id = this.nextId++;
    this.timers.push({ id, at: this.current + ms, callback });
    return id;
  }

  clearTimeout(handle: TimerHandle): void {
    this.timers = this.timers.filter((t) => t.id !== handle);
  }

  /** Delays of the timers still pending, from now. */
  pendingDelays(): number[] {
    return this.timers.map((t) => t.at - this.current);
  }

  /** Moves time on by `ms`, firing due timers in order of their time. */
  advance(ms: number): void {
    const end = this.current + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (due === undefined) break;
      this.timers = this.timers.filter((t) => t !== due);
      this.current = due.at;
      due.callback();
    }
    this.current = end;
  }

  /** Fires the next pending timer, moving time to it; false when none is pending. */
  runNext(): boolean {
    const next = [...this.timers].sort((a, b) => a.at - b.at || a.id - b.id)[0];
    if (next === undefined) return false;
    this.advance(next.at - this.current);
    return true;
  }
}

/** A fake socket constructor and clock to hand to RealtimeClient, and the sockets it made. */
export class FakeNetwork {
  readonly clock = new FakeClock();
  readonly sockets: FakeSocket[] = [];
  /** When set, the next construction throws it (a bad address, say). */
  throwOnConnect: Error | null = null;

  get options(): RealtimeClientOptions {
    // eslint-disable-next-line @typescript-eslint/no-this-alias -- the constructor below needs this network
    const net = this;
    const Ctor = function (this: unknown, url: string) {
      if (net.throwOnConnect !== null) {
        const err = net.throwOnConnect;
        net.throwOnConnect = null;
        throw err;
      }
      const socket = new FakeSocket(url);
      net.sockets.push(socket);
      return socket;
    } as unknown as SocketConstructor;
    return { WebSocket: Ctor, clock: this.clock };
  }

  /** The socket the client made last. */
  get socket(): FakeSocket {
    const last = this.sockets[this.sockets.length - 1];
    if (last === undefined) throw new Error('the client has made no socket yet');
    return last;
  }
}
