// JSON requests to the service under /api/v1/.
//
// Shape: `new Api({ serverUrl, apiKey })` gives one method per request; the Telegram login,
// which has no key yet, is the free function `telegramAuth(serverUrl, user)`.
//
// Results, the same for every request:
// - Every HTTP answer resolves to an `ApiAnswer`: `ok` (status 2xx), `status`, `data` (the fields
//   the page reads, with absent arrays as [], an absent cursor as "", an absent flag as false),
//   and, for the requests that show the reason of a failure, `error` (the error text of the
//   answer, or undefined when it has none; the caller adds its own fallback).
// - The promise rejects when no answer came (refused, broken off) or when an answer that has to
//   be parsed is not JSON; such an answer counts as one that never came. The caller logs the
//   rejection under its own prefix. The one exception is `createChannel`, whose failed answer
//   without JSON resolves with `error` undefined (the view then shows its "Unknown error").
// Requests have no time-out and are never retried; answers are handled in arrival order.

import type { ChannelRecord, Id, MemberRecord, MessageRecord } from './frame';
import { asNumber, asText, isRecord, isText, wellFormedText } from './values';

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export interface ApiAnswer<T> {
  ok: boolean;
  status: number;
  data: T;
  error?: string;
}

export interface ApiOptions {
  /** The session's server URL; empty means the page's own origin. */
  serverUrl: string;
  apiKey: string;
  /** Defaults to the page's own fetch. */
  fetch?: FetchLike;
}

/**
 * The address requests go to: the server URL as given (not normalised, so a trailing "/" gives a
 * doubled slash before "api"), or the page's own origin when it is empty.
 */
export function apiBase(serverUrl: string): string {
  if (serverUrl !== '') return serverUrl;
  return globalThis.location?.origin ?? '';
}

/** Headers of a keyed request; `json` adds the JSON content type. */
export function apiHeaders(apiKey: string, json = false): Record<string, string> {
  const headers: Record<string, string> = { 'X-API-Key': apiKey };
  if (json) headers['Content-Type'] = 'application/json';
  return headers;
}

/**
 * The reason a failed answer gives: `error` when it is text, else `error.message` when that is
 * text, else the fallback (undefined when none is given).
 */
export function errorText(body: unknown, fallback?: string): string | undefined {
  if (isRecord(body)) {
    const error = body.error;
    if (isText(error)) return error;
    if (isRecord(error) && isText(error.message)) return error.message;
  }
  return fallback;
}

/** A path segment or query value, percent-encoded as a URI component of its UTF-8. */
export function enc(value: Id): string {
  return encodeURIComponent(wellFormedText(String(value)));
}

function arr<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function record(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

const defaultFetch: FetchLike = (input, init) => globalThis.fetch(input, init);

/** Compact JSON with keys in the order given; keys whose value is undefined are left out. */
function jsonBody(map: unknown): string {
  return JSON.stringify(map);
}

// ---- records in answers ----

export interface UserRecord {
  id?: Id;
  name?: string;
  type?: string;
  role?: string;
  status?: string;
  [key: string]: unknown;
}

export interface RegistrationRecord {
  id?: Id;
  name?: string;
  photo_url?: string;
  telegram_username?: string;
  created_at?: number;
  [key: string]: unknown;
}

export interface BotRecord {
  id?: Id;
  name?: string;
  api_key?: string;
  [key: string]: unknown;
}

export interface GifRecord {
  url?: string;
  preview?: string;
  title?: string;
  [key: string]: unknown;
}

export interface HistoryPage {
  messages: MessageRecord[];
  next_cursor: string;
  has_more: boolean;
}

export interface ThreadAnswer {
  parent: MessageRecord | undefined;
  replies: MessageRecord[];
}

export interface DmAnswer {
  id: Id | undefined;
  other_user: string | undefined;
}

export interface TelegramAuthAnswer {
  api_key?: string;
  pending?: boolean;
  [key: string]: unknown;
}

// ---- the request machinery ----

interface RequestSpec {
  method: 'GET' | 'POST' | 'PATCH' | 'DELETE';
  path: string;
  headers: Record<string, string>;
  body?: string | FormData;
  signal?: AbortSignal | undefined;
}

/** When an answer is read: never, on success only, or whatever the status. */
const NEVER = 0;
const SUCCESS = 1;
const ALWAYS = 2;
type Parse = typeof NEVER | typeof SUCCESS | typeof ALWAYS;

const PREFIX = '/api/v1/';
const none = (): undefined => undefined;
const list =
  <T>(field: string) =>
  (body: unknown): T[] =>
    arr(record(body)[field]);
/** A list of records: entries that are not objects describe nothing and are left out. */
const records =
  <T>(field: string) =>
  (body: unknown): T[] =>
    arr<unknown>(record(body)[field]).filter(isRecord) as T[];

async function readJson(res: Response): Promise<unknown> {
  // Non-JSON rejects here, which makes the answer count as one that never came.
  return (await res.json()) as unknown;
}

async function send(fetchImpl: FetchLike, base: string, spec: RequestSpec): Promise<Response> {
  const init: RequestInit = { method: spec.method, headers: spec.headers };
  if (spec.body !== undefined) init.body = spec.body;
  if (spec.signal !== undefined) init.signal = spec.signal;
  return fetchImpl(base + spec.path, init);
}

/** The Telegram login: the widget's user object, unchanged, with no key. */
export async function telegramAuth(
  serverUrl: string,
  user: unknown,
  fetchImpl: FetchLike = defaultFetch,
  signal?: AbortSignal,
): Promise<ApiAnswer<TelegramAuthAnswer>> {
  const res = await send(fetchImpl, apiBase(serverUrl), {
    method: 'POST',
    path: PREFIX + 'auth/telegram',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(user),
    signal,
  });
  const body = await readJson(res);
  if (!res.ok) return { ok: false, status: res.status, data: {}, error: errorText(body) };
  return { ok: true, status: res.status, data: record(body) as TelegramAuthAnswer };
}

export class Api {
  readonly serverUrl: string;
  readonly apiKey: string;
  private readonly fetchImpl: FetchLike;

  constructor(options: ApiOptions) {
    this.serverUrl = options.serverUrl;
    this.apiKey = options.apiKey;
    this.fetchImpl = options.fetch ?? defaultFetch;
  }

  get base(): string {
    return apiBase(this.serverUrl);
  }

  /** A keyed request to `PREFIX + path`; a body goes as JSON. */
  private spec(method: RequestSpec['method'], path: string, body?: unknown): RequestSpec {
    const spec: RequestSpec = { method, path: PREFIX + path, headers: apiHeaders(this.apiKey, body !== undefined) };
    if (body !== undefined) spec.body = jsonBody(body);
    return spec;
  }

  /**
   * Runs a request. `parse` says when the answer is read; `shape` turns the parsed answer into
   * the fields the page reads; `withError` reads the error text of a failed answer (which needs
   * it to be JSON).
   */
  private async run<T>(
    spec: RequestSpec,
    parse: Parse,
    shape: (body: unknown) => T,
    withError = false,
  ): Promise<ApiAnswer<T>> {
    const res = await send(this.fetchImpl, this.base, spec);
    const readIt = parse === ALWAYS || (parse === SUCCESS && res.ok);
    if (res.ok || !withError) {
      const body = readIt ? await readJson(res) : undefined;
      return { ok: res.ok, status: res.status, data: shape(body) };
    }
    const body = await readJson(res);
    return { ok: false, status: res.status, data: shape(undefined), error: errorText(body) };
  }

  /** A GET whose answer is read on success. */
  private read<T>(path: string, shape: (body: unknown) => T, withError = false): Promise<ApiAnswer<T>> {
    return this.run(this.spec('GET', path), SUCCESS, shape, withError);
  }

  /** A change whose answer is not read. */
  private change(
    method: RequestSpec['method'],
    path: string,
    body?: unknown,
    withError = false,
  ): Promise<ApiAnswer<undefined>> {
    return this.run(this.spec(method, path, body), NEVER, none, withError);
  }

  // ---- session and administration ----

  /** A refusal's error text is read, so the admin view can show why it was refused. */
  getPending(): Promise<ApiAnswer<RegistrationRecord[]>> {
    return this.read('admin/pending', records('pending'), true);
  }

  approve(userId: Id): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'admin/approve', { user_id: userId }, true);
  }

  reject(userId: Id): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'admin/reject', { user_id: userId }, true);
  }

  getUsers(): Promise<ApiAnswer<UserRecord[]>> {
    return this.read('users', records('users'), true);
  }

  /** The users found, read whatever the status. */
  searchUsers(q: string): Promise<ApiAnswer<UserRecord[]>> {
    return this.run(this.spec('GET', 'users?q=' + enc(q)), ALWAYS, records('users'));
  }

  // ---- channels, members and blocking ----

  /** The channel list over HTTP, when the realtime list does not come; keyed by `Authorization`. */
  getChannels(): Promise<ApiAnswer<ChannelRecord[]>> {
    return this.run(
      { method: 'GET', path: PREFIX + 'channels', headers: { Authorization: 'Bearer ' + this.apiKey } },
      SUCCESS,
      (b) => arr(b),
    );
  }

  /**
   * Creates a channel; `data` is the answer's `channel`, or the answer itself when it has none,
   * and is undefined unless it has an `id`.
   */
  async createChannel(args: {
    name: string;
    type: string;
    description?: string;
  }): Promise<ApiAnswer<ChannelRecord | undefined>> {
    const spec = this.spec('POST', 'channels', {
      name: args.name,
      type: args.type,
      description: args.description === '' ? undefined : args.description,
    });
    const res = await send(this.fetchImpl, this.base, spec);
    let body: unknown;
    try {
      body = await readJson(res);
    } catch (err) {
      if (res.ok) throw err;
      return { ok: false, status: res.status, data: undefined, error: undefined };
    }
    if (!res.ok) return { ok: false, status: res.status, data: undefined, error: errorText(body) };
    const answer = record(body);
    const channel = isRecord(answer.channel) ? answer.channel : answer;
    const data = channel.id !== undefined && channel.id !== null ? (channel as ChannelRecord) : undefined;
    return { ok: true, status: res.status, data };
  }

  /** Renames a channel or changes its description: exactly one of the two. */
  updateChannel(
    channelId: Id,
    change: { name: string; description?: undefined } | { description: string; name?: undefined },
  ): Promise<ApiAnswer<undefined>> {
    const body = change.name !== undefined ? { name: change.name } : { description: change.description };
    return this.change('PATCH', 'channels/' + enc(channelId), body);
  }

  createDm(userId: Id): Promise<ApiAnswer<DmAnswer>> {
    return this.run(
      this.spec('POST', 'dm', { user_id: userId }),
      SUCCESS,
      (b) => {
        const r = record(b);
        return { id: r.id as Id | undefined, other_user: isText(r.other_user) ? r.other_user : undefined };
      },
      true,
    );
  }

  getMembers(channelId: Id): Promise<ApiAnswer<MemberRecord[]>> {
    return this.read('members/' + enc(channelId), records('members'));
  }

  addMember(channelId: Id, userId: Id): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'members/' + enc(channelId), { user_id: userId });
  }

  /** Removes a member, or the user themself to leave; the DELETE carries a JSON body. */
  removeMember(channelId: Id, userId: Id): Promise<ApiAnswer<undefined>> {
    return this.change('DELETE', 'members/' + enc(channelId), { user_id: userId });
  }

  block(targetId: Id, action: 'block' | 'unblock'): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'block', { target_id: targetId, action });
  }

  getBlocked(): Promise<ApiAnswer<Id[]>> {
    return this.read('blocked', list('blocked'));
  }

  // ---- messages ----

  /** One page of older history; "&cursor=" only when a non-empty cursor is held. */
  getHistory(
    channelId: Id,
    options: { limit: number; cursor?: string; direction?: 'older' },
  ): Promise<ApiAnswer<HistoryPage>> {
    let path =
      'channels/' + enc(channelId) + '/messages?limit=' + enc(options.limit) + '&direction=' + (options.direction ?? 'older');
    if (options.cursor) path += '&cursor=' + enc(options.cursor);
    return this.read(path, (b) => {
      const r = record(b);
      return { messages: arr(r.messages), next_cursor: asText(r.next_cursor), has_more: r.has_more === true };
    });
  }

  deleteMessage(channelId: Id, seq: number): Promise<ApiAnswer<undefined>> {
    return this.change('DELETE', 'channels/' + enc(channelId) + '/messages/' + enc(seq), undefined, true);
  }

  getThread(channelId: Id, seq: number): Promise<ApiAnswer<ThreadAnswer>> {
    return this.read('threads/' + enc(channelId) + '/' + enc(seq), (b) => {
      const r = record(b);
      return { parent: isRecord(r.parent) ? (r.parent as MessageRecord) : undefined, replies: arr(r.replies) };
    });
  }

  /** Messages of a channel matching a text: the answer's `messages`, else its `results`. */
  search(q: string, channelId: Id): Promise<ApiAnswer<MessageRecord[]>> {
    return this.read('search?q=' + enc(q) + '&channel_id=' + enc(channelId), (b) => {
      const r = record(b);
      return Array.isArray(r.messages) ? (r.messages as MessageRecord[]) : arr(r.results);
    });
  }

  getPins(channelId: Id): Promise<ApiAnswer<MessageRecord[]>> {
    return this.read('pins/' + enc(channelId), records('pins'));
  }

  pin(channelId: Id, seq: number): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'pins/' + enc(channelId), { seq });
  }

  unpin(channelId: Id, seq: number): Promise<ApiAnswer<undefined>> {
    return this.change('DELETE', 'pins/' + enc(channelId) + '?seq=' + enc(seq));
  }

  schedule(args: { channel_id: Id; content: string; send_at: number }): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'scheduled', {
      channel_id: args.channel_id,
      content: args.content,
      send_at: args.send_at,
    });
  }

  // ---- files, GIFs and bots ----

  searchGifs(q: string): Promise<ApiAnswer<GifRecord[]>> {
    return this.read('gifs/search?q=' + enc(q) + '&limit=20', records('results'));
  }

  trendingGifs(): Promise<ApiAnswer<GifRecord[]>> {
    return this.read('gifs/trending?limit=20', records('results'));
  }

  getBots(): Promise<ApiAnswer<{ bots: BotRecord[]; count: number }>> {
    return this.read('bots', (b) => {
      const r = record(b);
      return { bots: arr<unknown>(r.bots).filter(isRecord) as BotRecord[], count: asNumber(r.count) };
    });
  }

  createBot(name: string): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'bots', { name }, true);
  }

  deleteBot(botId: Id): Promise<ApiAnswer<undefined>> {
    return this.change('DELETE', 'bots/' + enc(botId));
  }

  // ---- push ----

  /** The service's VAPID public key, "" when it gives none. */
  getVapidKey(): Promise<ApiAnswer<string>> {
    return this.read('push/vapid-key', (b) => asText(record(b).public_key));
  }

  /** `subscription` is the push subscription's standard JSON form (PushSubscription.toJSON()). */
  pushSubscribe(subscription: unknown): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'push/subscribe', subscription);
  }

  pushUnsubscribe(endpoint: string): Promise<ApiAnswer<undefined>> {
    return this.change('POST', 'push/unsubscribe', { endpoint });
  }
}
