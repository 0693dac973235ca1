// Realtime frames: one opcode byte, then nothing or one MessagePack map.
//
// The codec is @msgpack/msgpack, configured so that what goes out and what is accepted
// match what the service expects:
// - out: shortest headers, unsigned forms for values >= 0, float 64 for fractions and for
//   integers beyond 2^53 - 1, nil for missing values, keys in the order the map was built,
//   nesting deeper than MAX_DEPTH refused before anything is sent;
// - in: exactly one value per body (left-over bytes, a cut value and 0xc1 are errors), map keys
//   text or integers only, "__proto__" refused, the timestamp extension in its 4, 8 and 12 byte
//   forms as a Date, other extensions as ExtData (type and raw bytes), 64-bit integers as numbers.
// A body must be a map: the client hands bodies to views as records, and a bare number or array
// there would only turn into a fault further down.

import { Decoder, DecodeError, Encoder, ExtData } from '@msgpack/msgpack';
import { isText, wellFormedText } from './values';

export { ExtData };

export const Opcode = {
  AUTH: 0x01,
  AUTH_OK: 0x02,
  AUTH_ERR: 0x03,
  MSG_SEND: 0x10,
  MSG_RECV: 0x11,
  MSG_EDIT: 0x13,
  MSG_DELETE: 0x14,
  MSG_REACT: 0x15,
  MSG_EDIT_RECV: 0x16,
  MSG_DELETE_RECV: 0x17,
  MSG_REACT_RECV: 0x18,
  CHAN_CREATE: 0x20,
  CHAN_JOIN: 0x21,
  CHAN_LEAVE: 0x22,
  CHAN_LIST: 0x23,
  CHAN_LIST_RES: 0x24,
  CHAN_INFO: 0x25,
  PRESENCE: 0x40,
  TYPING: 0x41,
  ERROR: 0xf0,
  PING: 0xfe,
  PONG: 0xff,
} as const;

export type OpcodeName = keyof typeof Opcode;

/** The table name of an opcode value, or undefined for a value the table does not assign. */
export function opcodeName(value: number): OpcodeName | undefined {
  return (Object.keys(Opcode) as OpcodeName[]).find((name) => Opcode[name] === value);
}

/** "0x10"-style text for logs: lower-case hexadecimal, no leading zeros. */
export function opcodeHex(value: number): string {
  return '0x' + value.toString(16);
}

/** Deepest nesting the encoder accepts; the body map itself is level 1. */
export const MAX_DEPTH = 100;

/** Values the encoder can put into a body. */
export type WireValue =
  | null
  | undefined
  | boolean
  | number
  | string
  | Uint8Array
  | Date
  | ExtData
  | readonly WireValue[]
  | { readonly [key: string]: WireValue };

/** An outbound body: a map with text keys. */
export type WireMap = { readonly [key: string]: WireValue };

/** An inbound body as decoded: a map of whatever the service sent. */
export type WireBody = Record<string, unknown>;

/** Identifiers are opaque and travel back in the type in which they arrived. */
export type Id = string | number;

export interface WireFrame {
  opcode: number;
  body: WireBody;
}

/** A frame that could not be built or read; `cause` holds the codec's own error when there is one. */
export class FrameError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'FrameError';
  }
}

// The page's encoder and decoders are re-entrant (they clone themselves when called while
// busy), and reusing them keeps their buffers and key cache warm.
const encoder = new Encoder({ maxDepth: MAX_DEPTH });

function mapKey(key: unknown): string | number {
  if (isText(key)) return key;
  if (typeof key === 'number' && Number.isInteger(key)) return key;
  throw new DecodeError('map key must be text or an integer, not ' + describe(key));
}

// A declared length that cannot fit in the bytes of the frame is refused before anything is
// allocated for it (a 9-byte frame may claim an array of 2^25 entries). Every array entry takes
// at least one byte and every map entry two, so limits of the frame's size never refuse a real
// frame. One decoder per power of two of the size keeps the choice cheap.
const decoders = new Map<number, Decoder>();

function decoderFor(size: number): Decoder {
  const ceiling = 2 ** Math.ceil(Math.log2(Math.max(size, 16)));
  let d = decoders.get(ceiling);
  if (!d) {
    d = new Decoder({
      mapKeyConverter: mapKey,
      maxStrLength: ceiling,
      maxBinLength: ceiling,
      maxExtLength: ceiling,
      maxArrayLength: ceiling,
      maxMapLength: ceiling / 2,
    });
    decoders.set(ceiling, d);
  }
  return d;
}

function describe(value: unknown): string {
  if (value === null) return 'nil';
  if (Array.isArray(value)) return 'an array';
  if (value instanceof Uint8Array) return 'bytes';
  if (typeof value === 'number') return 'a float';
  return typeof value;
}

function checkOpcode(opcode: number): void {
  if (!Number.isInteger(opcode) || opcode < 0 || opcode > 0xff) {
    throw new FrameError('opcode out of range: ' + String(opcode));
  }
}

/**
 * Builds one frame: the bare opcode byte without a payload, else the opcode byte followed by
 * the payload's encoding. Throws FrameError (nothing is built) when the payload cannot be encoded.
 */
export function encodeFrame(opcode: number, payload?: WireMap | null): Uint8Array {
  checkOpcode(opcode);
  if (payload == null) return Uint8Array.of(opcode);
  if (typeof payload !== 'object' || Array.isArray(payload) || payload instanceof Uint8Array) {
    throw new FrameError('frame body must be a map');
  }
  let body: Uint8Array;
  try {
    body = encoder.encodeSharedRef(wellFormed(payload, 1));
  } catch (err) {
    throw new FrameError('cannot encode frame body: ' + errorMessage(err), { cause: err });
  }
  const frame = new Uint8Array(body.length + 1);
  frame[0] = opcode;
  frame.set(body, 1);
  return frame;
}

// The codec writes a lone UTF-16 surrogate in a short text as bytes that are not UTF-8, which
// the service may refuse or choke on; such a surrogate goes out as U+FFFD instead, as longer
// texts already do. Only containers holding a changed text are copied.
function wellFormed<T>(value: T, depth: number): T {
  if (isText(value)) return wellFormedText(value) as T;
  // Past the limit the encoder refuses the value anyway; stopping here also ends cycles.
  if (typeof value !== 'object' || value === null || depth > MAX_DEPTH) return value;
  if (Array.isArray(value)) {
    let copy: unknown[] | null = null;
    for (let i = 0; i < value.length; i++) {
      const item: unknown = value[i];
      const fixed = wellFormed(item, depth + 1);
      if (fixed !== item) {
        copy ??= value.slice();
        copy[i] = fixed;
      }
    }
    return (copy ?? value) as T;
  }
  if (Object.getPrototypeOf(value) !== Object.prototype) return value;
  let copy: Record<string, unknown> | null = null;
  const source = value as Record<string, unknown>;
  const keys = Object.keys(source);
  for (const key of keys) {
    const fixedKey = wellFormed(key, depth);
    const item = source[key];
    const fixed = wellFormed(item, depth + 1);
    if (fixedKey !== key || fixed !== item) {
      copy ??= {};
      break;
    }
  }
  if (copy === null) return value;
  for (const key of keys) copy[wellFormed(key, depth)] = wellFormed(source[key], depth + 1);
  return copy as T;
}

const EMPTY_BODY_BYTES = 1;

function isPlainMap(value: unknown): value is WireBody {
  return typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype;
}

/**
 * Reads one frame. Returns null for a message of 0 bytes (it is ignored); a 1-byte frame has an
 * empty map as body. Throws FrameError when the body is not exactly one MessagePack map.
 */
export function decodeFrame(data: ArrayBuffer | ArrayBufferView): WireFrame | null {
  const bytes =
    data instanceof Uint8Array
      ? data
      : ArrayBuffer.isView(data)
        ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
        : new Uint8Array(data);
  if (bytes.length === 0) return null;
  const opcode = bytes[0];
  if (bytes.length === EMPTY_BODY_BYTES) return { opcode, body: {} };
  let body: unknown;
  try {
    const rest = bytes.subarray(1);
    body = decoderFor(rest.length).decode(rest);
  } catch (err) {
    throw new FrameError('cannot decode body of ' + opcodeHex(opcode) + ': ' + errorMessage(err), {
      cause: err,
    });
  }
  if (!isPlainMap(body)) {
    throw new FrameError('body of ' + opcodeHex(opcode) + ' is not a map');
  }
  return { opcode, body };
}

function errorMessage(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

// Records the service sends. Fields are as received: nothing is checked on the way in, so
// readers treat every field as possibly absent or of another type.

export interface MessageRecord extends WireBody {
  seq?: number;
  Seq?: number;
  channel_id?: Id;
  ChannelID?: Id;
  sender_id?: Id;
  SenderID?: Id;
  sender_name?: string;
  SenderName?: string;
  content?: string;
  Content?: string;
  timestamp?: number;
  Timestamp?: number;
  reply_to?: number;
  ReplyTo?: number;
  sender_avatar?: string;
  edited?: boolean;
  edited_at?: unknown;
}

export interface MemberRecord extends WireBody {
  id?: Id;
  name?: string;
  user_name?: string;
  avatar?: string;
  status?: string;
  last_seen?: number;
  user_type?: string;
}

export interface ChannelRecord extends WireBody {
  id?: Id;
  name?: string;
  type?: string;
  description?: string;
  member_count?: number;
  members?: MemberRecord[];
}

export interface ReactionEntry extends WireBody {
  emoji?: string;
  user_id?: Id;
  user_name?: string;
}

export interface AuthOkBody extends WireBody {
  session_id?: unknown;
  user_id?: Id;
  user_name?: string;
  id?: Id;
  name?: string;
  avatar?: string;
  channels?: ChannelRecord[];
  last_channel?: Id;
}

export interface AuthErrBody extends WireBody {
  message?: string;
}

export interface MessageEditBody extends WireBody {
  channel_id?: Id;
  seq?: number;
  content?: string;
  edited_at?: unknown;
}

export interface MessageDeleteBody extends WireBody {
  channel_id?: Id;
  seq?: number;
}

export interface MessageReactionBody extends WireBody {
  channel_id?: Id;
  seq?: number;
  reactions?: ReactionEntry[];
}

export interface PresenceBody extends WireBody {
  user_id?: Id;
  status?: string;
  last_seen?: number;
}

export interface TypingBody extends WireBody {
  channel_id?: Id;
  user_id?: Id;
}
