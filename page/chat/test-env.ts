// Shared fixtures for the chat store's tests: a recording client, scripted answers, a fake page.
import { Api } from '../wire/api';
import type { ChatMessage, Fields, Id } from './message';
import { createChatStore, type ChannelRecord, type ChatEnv, type ChatStore } from './store';

export interface Call {
  name: string;
  args: unknown[];
}

export interface FakeRoute {
  status?: number;
  body?: unknown;
  /** Throws instead of answering. */
  fail?: boolean;
  /** Answers only when released. */
  gate?: Promise<void>;
  /** Builds the body from the whole address (query included), in place of `body`. */
  reply?: (url: URL) => unknown;
}

export interface Fixture {
  store: ChatStore;
  calls: Call[];
  /** Every HTTP request the store made, as "METHOD url" with its headers and body. */
  requests: Array<{ line: string; headers: Record<string, string>; body?: string }>;
  titles: string[];
  alerts: string[];
  sounds: number;
  notifications: Array<{ title: string; body: string; tag: string; click: () => void }>;
  routes: Map<string, FakeRoute>;
  page: { hidden: boolean; width: number; sendOk: boolean; confirm: boolean };
  confirms: string[];
  /** The `requestId` of each sendMessage call, in order. */
  requestIds: Array<string | undefined>;
  copied: string[];
  saved: Array<{ name: string; text: string }>;
  vibrations: number[];
  /** What the store wrote to local storage (null: removed). */
  stored: Record<string, string | null>;
  sent(name: string): unknown[][];
}

function answer(route: FakeRoute | undefined, url: string): Promise<Response> {
  const run = async () => {
    if (route?.gate) await route.gate;
    if (!route || route.fail) throw new Error('network down');
    const body = route.reply ? route.reply(new URL(url)) : route.body;
    return new Response(JSON.stringify(body ?? {}), { status: route.status ?? 200 });
  };
  return run();
}

export function fixture(opts: { userInfo?: Fields; stored?: Record<string, string> } = {}): Fixture {
  const f = {
    calls: [] as Call[],
    requests: [] as Fixture['requests'],
    titles: [] as string[],
    alerts: [] as string[],
    sounds: 0,
    notifications: [] as Fixture['notifications'],
    routes: new Map<string, FakeRoute>(),
    page: { hidden: false, width: 1200, sendOk: true, confirm: true },
    confirms: [] as string[],
    requestIds: [] as Array<string | undefined>,
    copied: [] as string[],
    saved: [] as Fixture['saved'],
    vibrations: [] as number[],
    stored: { ...(opts.stored ?? {}) },
  } as Fixture;
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      f.calls.push({ name, args });
    };
  const userInfo = opts.userInfo ?? { id: 'u1', user_id: 'u1', user_name: 'ann', name: 'Ann' };
  const env: ChatEnv = {
    client: {
      listChannels: record('listChannels'),
      joinChannel: record('joinChannel'),
      // The request id is kept apart, so a call reads as what the user sent.
      sendMessage: (channelId, content, replyTo, requestId) => {
        f.calls.push({ name: 'sendMessage', args: [channelId, content, replyTo] });
        f.requestIds.push(requestId);
        return f.page.sendOk;
      },
      editMessage: (...args: unknown[]) => {
        f.calls.push({ name: 'editMessage', args });
        return f.page.sendOk;
      },
      reactToMessage: (...args: unknown[]) => {
        f.calls.push({ name: 'reactToMessage', args });
        return f.page.sendOk;
      },
      sendTyping: record('sendTyping'),
    },
    session: () => ({ userInfo, serverUrl: 'http://svc', apiKey: 'k1' }),
    api: () =>
      new Api({
        serverUrl: 'http://svc',
        apiKey: 'k1',
        fetch: (url, init) => {
          const method = init?.method ?? 'GET';
          f.requests.push({
            line: `${method} ${url}`,
            headers: (init?.headers ?? {}) as Record<string, string>,
            body: typeof init?.body === 'string' ? init.body : undefined,
          });
          return answer(f.routes.get(`${method} ${url.replace('http://svc', '').split('?')[0]}`), url);
        },
      }),
    setTimeout: (fn, ms) => {
      const t = setTimeout(fn, ms);
      return () => clearTimeout(t);
    },
    setInterval: (fn, ms) => {
      const t = setInterval(fn, ms);
      return () => clearInterval(t);
    },
    now: () => Date.now(),
    page: {
      hidden: () => f.page.hidden,
      width: () => f.page.width,
      setTitle: (t) => f.titles.push(t),
      alert: (t) => f.alerts.push(t),
      confirm: (t) => {
        f.confirms.push(t);
        return f.page.confirm;
      },
      playSound: () => {
        f.sounds += 1;
      },
      notify: (title, body, tag, click) => f.notifications.push({ title, body, tag, click }),
      copyText: (t) => {
        f.copied.push(t);
      },
      saveText: (name, text) => f.saved.push({ name, text }),
      vibrate: (ms) => f.vibrations.push(ms),
    },
    readStored: (key) => f.stored[key] ?? null,
    writeStored: (key, value) => {
      f.stored[key] = value;
    },
  };
  f.store = createChatStore(env);
  f.sent = (name) => f.calls.filter((c) => c.name === name).map((c) => c.args);
  return f;
}

export function channel(id: Id, extra: Partial<ChannelRecord> = {}): ChannelRecord {
  return { id, name: String(id), type: 'public', ...extra };
}

export function historyRecord(seq: number, extra: Fields = {}): Fields {
  return {
    seq,
    channel_id: 'c1',
    sender_id: 'u2',
    sender_name: 'Bo',
    content: `m${seq}`,
    timestamp: 1_700_000_000 + seq,
    ...extra,
  };
}

export function wireMessage(seq: number, extra: Fields = {}): Fields {
  return {
    seq,
    channel_id: 'c1',
    sender_id: 'u2',
    sender_name: 'Bo',
    content: `hello ${seq}`,
    timestamp: 1_700_000_000 + seq,
    ...extra,
  };
}

/** Makes `id` current without going through a selection. */
export function showChannel(f: Fixture, id: Id, messages: ChatMessage[] = []): void {
  f.store.currentChannel.value = channel(id);
  f.store.channels.value = [...f.store.channels.value.filter((c) => c.id !== id), channel(id)];
  f.store.messages.value = messages;
}

/** Lets pending request continuations run (real timers only). */
export async function settle(): Promise<void> {
  await new Promise((r) => setTimeout(r, 0));
}

/**
 * Values of every kind a frame or a JSON answer can carry where a field should be: among them
 * `{ a: 1, toString: 5 }`, a record whose text conversion throws.
 */
export const HOSTILE_VALUES: readonly unknown[] = [
  null,
  '',
  0,
  -1,
  -0.5,
  NaN,
  Infinity,
  2 ** 60,
  '7',
  'x'.repeat(5000),
  true,
  [],
  [1, 'a', null],
  {},
  { a: 1, toString: 5 },
  { toString: 'x', valueOf: 1 },
  '\ud800',
  '\u202e\u200b\ud800',
  new Date(0),
  new Uint8Array([1, 2]),
];
