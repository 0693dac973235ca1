// The page's one realtime connection: authenticates each new socket by itself, answers the
// service's liveness checks, turns inbound frames into named events and reconnects with a
// doubling delay until `disconnect`. Commands are fire-and-forget: nothing is queued or retried,
// a command given while the socket is not open is dropped without a trace.
//
// Usage:
//   const client = new RealtimeClient(wsAddress(serverUrl));  // wsAddress: ./address
//   client.on('connected', (info) => ...).on('authError', (body) => ...);
//   client.connect(apiKey);
//   const stop = client.subscribe('message', onMessage);  // a view withdraws it with stop()
//
// The WebSocket constructor and the clock come from the options so tests can drive both;
// the page uses its own.

import {
  encodeFrame,
  decodeFrame,
  opcodeHex,
  Opcode,
  FrameError,
  type AuthErrBody,
  type AuthOkBody,
  type ChannelRecord,
  type Id,
  type MessageDeleteBody,
  type MessageEditBody,
  type MessageReactionBody,
  type MessageRecord,
  type PresenceBody,
  type TypingBody,
  type WireBody,
  type WireMap,
} from './frame';

/** The parts of a WebSocket the client uses. */
export interface SocketLike {
  binaryType: string;
  readonly readyState: number;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  send(data: Uint8Array): void;
  close(): void;
}

export type SocketConstructor = new (url: string) => SocketLike;

export type TimerHandle = unknown;

export interface Clock {
  /** Milliseconds since 1970-01-01 UTC. */
  now(): number;
  setTimeout(callback: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
}

export interface RealtimeClientOptions {
  /** Defaults to the page's own WebSocket. */
  WebSocket?: SocketConstructor;
  /** Defaults to Date.now and the page's own timers. */
  clock?: Clock;
}

/** Payload of each event. */
export interface RealtimeEvents {
  connected: AuthOkBody;
  authError: AuthErrBody;
  message: MessageRecord;
  messageEdit: MessageEditBody;
  messageDelete: MessageDeleteBody;
  messageReaction: MessageReactionBody;
  typing: TypingBody;
  presence: PresenceBody;
  channelInfo: ChannelRecord;
  channelList: ChannelRecord[];
  error: WireBody;
  disconnected: undefined;
}

export type RealtimeEventName = keyof RealtimeEvents;
export type RealtimeCallback<K extends RealtimeEventName> = (payload: RealtimeEvents[K]) => void;

type AnyCallback = (payload: never) => void;

const OPEN = 1;
export const INITIAL_RECONNECT_DELAY = 1000;
export const MAX_RECONNECT_DELAY = 30000;

/** The wait after `delay`: doubled, at most MAX_RECONNECT_DELAY. */
export function nextReconnectDelay(delay: number): number {
  return Math.min(delay * 2, MAX_RECONNECT_DELAY);
}

/** The event each inbound frame whose body is handed on as it came raises. */
const EVENT_OF: Partial<Record<number, Exclude<RealtimeEventName, 'channelList' | 'disconnected'>>> = {
  [Opcode.AUTH_OK]: 'connected',
  [Opcode.AUTH_ERR]: 'authError',
  [Opcode.MSG_RECV]: 'message',
  [Opcode.MSG_EDIT_RECV]: 'messageEdit',
  [Opcode.MSG_DELETE_RECV]: 'messageDelete',
  [Opcode.MSG_REACT_RECV]: 'messageReaction',
  [Opcode.TYPING]: 'typing',
  [Opcode.PRESENCE]: 'presence',
  [Opcode.CHAN_INFO]: 'channelInfo',
  [Opcode.ERROR]: 'error',
};

const defaultClock: Clock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

function toBytes(data: unknown): Uint8Array | null {
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return null;
}

export class RealtimeClient {
  readonly url: string;
  ws: SocketLike | null = null;
  handlers = new Map<string, AnyCallback[]>();
  authenticated = false;
  sessionId: unknown = undefined;
  userId: Id | undefined = undefined;
  userName: string | undefined = undefined;
  _reconnectTimer: TimerHandle | null = null;
  _reconnectDelay = INITIAL_RECONNECT_DELAY;
  _apiKey: string | undefined = undefined;
  _intentionalClose = false;
  _lastRequestStamp = 0;

  private readonly socketCtor: SocketConstructor | undefined;
  private readonly clock: Clock;

  constructor(url: string, options: RealtimeClientOptions = {}) {
    this.url = url;
    this.socketCtor = options.WebSocket;
    this.clock = options.clock ?? defaultClock;
  }

  // ---- events ----

  /** Appends a callback for an event and returns the client, so registrations chain. */
  on<K extends RealtimeEventName>(event: K, callback: RealtimeCallback<K>): this {
    const list = this.handlers.get(event) ?? [];
    // A new list rather than a push: an emission under way keeps walking the list it started with.
    this.handlers.set(event, [...list, callback as AnyCallback]);
    return this;
  }

  /**
   * Like `on`, but returns a function that withdraws this one callback, so a view that goes
   * away takes its callbacks with it while the client lives on.
   */
  subscribe<K extends RealtimeEventName>(event: K, callback: RealtimeCallback<K>): () => void {
    const entry = ((payload: RealtimeEvents[K]) => callback(payload)) as AnyCallback;
    const list = this.handlers.get(event) ?? [];
    this.handlers.set(event, [...list, entry]);
    return () => {
      const current = this.handlers.get(event);
      if (current?.includes(entry)) {
        this.handlers.set(
          event,
          current.filter((cb) => cb !== entry),
        );
      }
    };
  }

  /**
   * Calls the event's callbacks in registration order. A callback that throws ends the emission
   * (later callbacks are not called) and the error travels on to the caller.
   */
  emit<K extends RealtimeEventName>(event: K, payload: RealtimeEvents[K]): void {
    const list = this.handlers.get(event);
    if (list === undefined) return;
    for (let i = 0; i < list.length; i++) {
      (list[i] as RealtimeCallback<K>)(payload);
    }
  }

  // ---- connection ----

  connect(apiKey: string): void {
    this._apiKey = apiKey;
    this._doConnect();
  }

  disconnect(): void {
    this._intentionalClose = true;
    if (this._reconnectTimer !== null) {
      this.clock.clearTimeout(this._reconnectTimer);
      this._reconnectTimer = null;
    }
    const ws = this.ws;
    this.ws = null;
    if (ws !== null) {
      try {
        ws.close();
      } catch {
        // Closing a socket that is already going away changes nothing we care about.
      }
    }
    this.authenticated = false;
    this.handlers = new Map();
  }

  // ---- commands ----

  joinChannel(channelId: Id, sinceSeq: number = 0): void {
    this._send(Opcode.CHAN_JOIN, { channel_id: channelId, since_seq: sinceSeq });
  }

  leaveChannel(channelId: Id): void {
    this._send(Opcode.CHAN_LEAVE, { channel_id: channelId });
  }

  listChannels(): void {
    this._send(Opcode.CHAN_LIST);
  }

  /**
   * Returns whether the frame went out, so a caller can tell a message typed while offline
   * from one that reached the socket. Nothing is queued either way.
   */
  sendMessage(channelId: Id, content: string, replyTo: number = 0, requestId?: string): boolean {
    return this._send(Opcode.MSG_SEND, {
      request_id: requestId ?? this._nextRequestId(),
      channel_id: channelId,
      content,
      reply_to: replyTo,
    });
  }

  createChannel(name: string, description: string = '', type: string = 'public'): void {
    this._send(Opcode.CHAN_CREATE, { name, type, description });
  }

  sendTyping(channelId: Id): void {
    this._send(Opcode.TYPING, { channel_id: channelId });
  }

  /** Returns whether the frame went out. */
  editMessage(channelId: Id, seq: number, content: string): boolean {
    return this._send(Opcode.MSG_EDIT, { channel_id: channelId, seq, content });
  }

  deleteMessage(channelId: Id, seq: number): void {
    this._send(Opcode.MSG_DELETE, { channel_id: channelId, seq });
  }

  /** Returns whether the frame went out. */
  reactToMessage(channelId: Id, seq: number, emoji: string, remove: boolean = false): boolean {
    return this._send(Opcode.MSG_REACT, { channel_id: channelId, seq, emoji, remove });
  }

  /** "web_" and the time in milliseconds, moved on by one where needed so no two sends share it. */
  _nextRequestId(): string {
    this._lastRequestStamp = Math.max(this.clock.now(), this._lastRequestStamp + 1);
    return 'web_' + String(this._lastRequestStamp);
  }

  // ---- internals ----

  _doConnect(): void {
    const previous = this.ws;
    if (previous !== null) {
      try {
        previous.close();
      } catch {
        // The old socket is being replaced; how it ends does not matter.
      }
    }
    let ws: SocketLike;
    try {
      const Ctor = this.socketCtor ?? (globalThis.WebSocket as unknown as SocketConstructor);
      ws = new Ctor(this.url);
    } catch (err) {
      // A bad address throws at once instead of closing; treat it like a refused connection
      // so the schedule (and `disconnect`) still govern what happens next.
      this.ws = null;
      console.error('[tdtp] error:', err);
      if (!this._intentionalClose) this._scheduleReconnect();
      return;
    }
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    // Events of a socket that has been replaced or forgotten are ignored: its late close must
    // not mark the current connection unauthenticated or start a second reconnect.
    ws.onopen = () => {
      if (this.ws !== ws) return;
      this._reconnectDelay = INITIAL_RECONNECT_DELAY;
      this._send(Opcode.AUTH, { method: 'apikey', key: this._apiKey });
    };
    ws.onmessage = (ev) => {
      if (this.ws !== ws) return;
      this._receive(ev.data);
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.authenticated = false;
      // A view's callback that throws must not cost the page its connection for good.
      try {
        this.emit('disconnected', undefined);
      } finally {
        if (!this._intentionalClose) this._scheduleReconnect();
      }
    };
    ws.onerror = (ev) => {
      if (this.ws !== ws) return;
      console.error('[tdtp] error:', ev);
    };
  }

  _scheduleReconnect(): void {
    if (this._reconnectTimer !== null) return;
    this._reconnectTimer = this.clock.setTimeout(() => {
      this._reconnectTimer = null;
      this._reconnectDelay = nextReconnectDelay(this._reconnectDelay);
      this._doConnect();
    }, this._reconnectDelay);
  }

  /** Reads one inbound message; a body that does not decode drops that frame only. */
  private _receive(data: unknown): void {
    const bytes = toBytes(data);
    if (bytes === null) {
      console.error('[tdtp] decode error:', 'not a binary message');
      return;
    }
    let frame;
    try {
      frame = decodeFrame(bytes);
    } catch (err) {
      console.error('[tdtp] decode error:', err instanceof FrameError ? err.message : err);
      return;
    }
    if (frame === null) return;
    this._handleFrame(frame.opcode, frame.body);
  }

  _handleFrame(opcode: number, body: WireBody): void {
    if (opcode === Opcode.AUTH_OK) {
      this.authenticated = true;
      this.sessionId = body.session_id;
      this.userId = body.user_id as Id | undefined;
      this.userName = body.user_name as string | undefined;
    }
    if (opcode === Opcode.PING) {
      this._send(Opcode.PONG);
    } else if (opcode === Opcode.CHAN_LIST_RES) {
      const channels = body.channels;
      // A `channels` that is not an array would break every reader of the list; it counts as absent.
      this.emit('channelList', Array.isArray(channels) ? (channels as ChannelRecord[]) : []);
    } else if (opcode !== Opcode.PONG) {
      const event = EVENT_OF[opcode];
      if (event) this.emit(event, body as never);
      else console.warn('[tdtp] unhandled type:', opcodeHex(opcode), body);
    }
  }

  /** Sends one frame if the socket is open; returns whether it went out. */
  _send(opcode: number, payload?: WireMap | null): boolean {
    const ws = this.ws;
    if (ws === null || ws.readyState !== OPEN) return false;
    let frame: Uint8Array;
    try {
      frame = encodeFrame(opcode, payload);
    } catch (err) {
      console.error('[tdtp] encode error:', err instanceof Error ? err.message : err);
      return false;
    }
    try {
      ws.send(frame);
    } catch (err) {
      console.error('[tdtp] error:', err);
      return false;
    }
    return true;
  }
}
