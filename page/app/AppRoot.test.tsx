// The login view adds the Telegram widget script; here it is taken as loaded without fetching it.
// @vitest-environment-options {"settings":{"handleDisabledFileLoadingAsSuccess":true}}
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { AppRoot } from './AppRoot';
import { createCredentials } from '../session/credentials';
import { AUTH_PENDING_TEXT } from '../session/session-logic';
import { decodeFrame, encodeFrame, Opcode, type WireMap } from '../wire/frame';
import { RealtimeClient, type SocketLike } from '../wire/realtime-client';

/** A socket the test opens, feeds and closes by hand. */
class FakeSocket implements SocketLike {
  static all: FakeSocket[] = [];
  binaryType = 'blob';
  readyState = 0;
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  sent: Uint8Array[] = [];
  closed = false;
  constructor(readonly url: string) {
    FakeSocket.all.push(this);
  }
  send(data: Uint8Array) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  receive(opcode: number, body: WireMap) {
    const bytes = encodeFrame(opcode, body);
    this.onmessage?.({ data: bytes.slice().buffer });
  }
  /** The key of the AUTH frame this socket sent. */
  authKey(): unknown {
    const frame = this.sent.map((b) => decodeFrame(b)).find((f) => f?.opcode === Opcode.AUTH);
    return (frame?.body as Record<string, unknown> | undefined)?.key;
  }
}

let root: HTMLElement;
const clients: RealtimeClient[] = [];
const last = () => FakeSocket.all[FakeSocket.all.length - 1];

const fakeClient = (url: string) => {
  const client = new RealtimeClient(url, { WebSocket: FakeSocket });
  clients.push(client);
  return client;
};

async function mount(createClient: (url: string) => RealtimeClient | Promise<RealtimeClient> = fakeClient) {
  const credentials = createCredentials({ storage: localStorage, inDesktopShell: false, bridge: null });
  await act(async () => {
    render(<AppRoot credentials={credentials} createClient={createClient} />, root);
  });
}

const text = () => root.textContent ?? '';
const q = <T extends Element>(sel: string) => root.querySelector<T>(sel);

// A view in a chunk of its own is compiled on first import, which on a busy machine takes
// longer than the default second.
const CHUNK = { timeout: 15_000 };

async function doAct(fn: () => void) {
  await act(async () => fn());
}

/** AUTH_OK on the last socket; the chat view then arrives in its own chunk. */
async function authOk(body: WireMap) {
  await doAct(() => last().receive(Opcode.AUTH_OK, body));
  await vi.waitFor(() => expect(q('.chat-layout')).not.toBeNull(), CHUNK);
}

async function typeInto(sel: string, value: string) {
  await doAct(() => {
    const input = q<HTMLInputElement>(sel)!;
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function openApiKeyTab() {
  const tab = [...root.querySelectorAll<HTMLButtonElement>('.tab')].find((b) => b.textContent === 'API Key')!;
  await doAct(() => tab.click());
}

async function submit() {
  await doAct(() => q<HTMLFormElement>('form')!.dispatchEvent(new Event('submit', { cancelable: true })));
}

// The first import of the chat view's chunk compiles its whole module graph; done once here,
// the waits after AUTH_OK measure only the page's own loading.
beforeAll(() => import('../chat/ChatView'));

beforeEach(() => {
  localStorage.clear();
  FakeSocket.all = [];
  clients.length = 0;
  root = document.createElement('div');
  document.body.appendChild(root);
});

afterEach(async () => {
  await act(async () => render(null, root));
  root.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('session start', () => {
  it('logs in by itself with a stored key and shows the chat view on AUTH_OK', async () => {
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    expect(last().url).toBe('ws://svc:1/ws');
    expect(q('.loading-text')?.textContent).toBe('Authenticating...');
    await doAct(() => last().open());
    expect(last().authKey()).toBe('k1');
    await authOk({ user_id: 'u1', user_name: 'ann' });
    expect(q('.login-container')).toBeNull();
    expect(q('.logout-btn')).not.toBeNull();
    expect(text()).toContain('ann');
  });

  it('waits for the user when no key is stored', async () => {
    localStorage.setItem('td_server', 'http://svc:1');
    await mount();
    expect(FakeSocket.all).toHaveLength(0);
    await openApiKeyTab();
    expect(q<HTMLInputElement>('#server')!.value).toBe('http://svc:1');
  });

  it('sends and stores a typed key trimmed, and keeps Connect disabled for spaces', async () => {
    await mount();
    await openApiKeyTab();
    expect(q<HTMLInputElement>('#server')!.value).toBe(location.origin);
    await typeInto('#apikey', '   ');
    expect(q<HTMLButtonElement>('.submit-btn')!.disabled).toBe(true);
    await typeInto('#server', 'http://svc:2');
    await typeInto('#apikey', '  k2  ');
    await submit();
    expect(localStorage.getItem('td_apikey')).toBe('k2');
    expect(localStorage.getItem('td_server')).toBe('http://svc:2');
    await doAct(() => last().open());
    expect(last().authKey()).toBe('k2');
  });

  // A pasted address often brings a space along; the realtime address must not contain it.
  it.each([
    ['typed', async () => {
      await openApiKeyTab();
      await typeInto('#server', '  http://svc:2 ');
      await typeInto('#apikey', 'k2');
      await submit();
    }],
    ['stored', async () => {}],
  ])('connects to a server %s with spaces around it', async (_how, login) => {
    localStorage.setItem('td_server', ' http://svc:2  ');
    localStorage.setItem('td_apikey', 'k2');
    await mount();
    await login();
    expect(last().url).toBe('ws://svc:2/ws');
  });

  it('shows "Connecting..." for 5 s and then the form again without a message', async () => {
    vi.useFakeTimers();
    await mount();
    await openApiKeyTab();
    await typeInto('#apikey', 'k3');
    await submit();
    const button = q<HTMLButtonElement>('.submit-btn')!;
    expect([button.textContent, button.disabled]).toEqual(['Connecting...', true]);
    await doAct(() => vi.advanceTimersByTime(4999));
    expect(button.textContent).toBe('Connecting...');
    await doAct(() => vi.advanceTimersByTime(1));
    expect([button.textContent, button.disabled]).toEqual(['Connect', false]);
    expect(q('.error')).toBeNull();
  });
});

describe('authentication failures', () => {
  it.each([
    ['pending', { message: 'account pending approval' }, AUTH_PENDING_TEXT, null],
    ['other', { message: 'invalid api key' }, 'invalid api key', 'k1'],
    ['without message', {}, 'Authentication failed', 'k1'],
  ])('%s: shows its text, stops the wait, and keeps or forgets the key', async (_n, body, shown, keyAfter) => {
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await doAct(() => last().receive(Opcode.AUTH_ERR, body));
    expect(q('.error')?.textContent).toBe(shown);
    expect(q('.loading-text')).toBeNull();
    expect(localStorage.getItem('td_apikey')).toBe(keyAfter);
    expect(localStorage.getItem('td_server')).toBe('http://svc:1');
  });

  it('stops reconnecting with a refused key', async () => {
    vi.useFakeTimers();
    try {
      localStorage.setItem('td_server', 'http://svc:1');
      localStorage.setItem('td_apikey', 'k1');
      await mount();
      await doAct(() => last().open());
      const refused = last();
      await doAct(() => refused.receive(Opcode.AUTH_ERR, { message: 'invalid api key' }));
      expect(refused.closed).toBe(true);
      await doAct(() => refused.onclose?.({}));
      await doAct(() => vi.advanceTimersByTime(120_000));
      expect(last()).toBe(refused);
      expect(q('.error')?.textContent).toBe('invalid api key');
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends a chat view back to a fresh login view, which logs in again with the stored key', async () => {
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ user_name: 'ann' });
    const first = last();
    await doAct(() => first.receive(Opcode.AUTH_ERR, { message: 'key revoked' }));
    expect(q('.login-container')).not.toBeNull();
    expect(FakeSocket.all).toHaveLength(2);
    expect(first.closed).toBe(true);
    await doAct(() => last().open());
    expect(last().authKey()).toBe('k1');
  });
});

describe('a new login while an earlier client lives', () => {
  it('ends the earlier client so its late events change nothing', async () => {
    vi.useFakeTimers();
    await mount();
    await openApiKeyTab();
    await typeInto('#apikey', 'k1');
    await submit();
    await doAct(() => vi.advanceTimersByTime(5000));
    await submit();
    expect(clients).toHaveLength(2);
    const [old] = clients;
    expect(old._intentionalClose).toBe(true);
    expect(FakeSocket.all[0].closed).toBe(true);
    // Even an event pushed straight through the old client reaches nobody.
    await doAct(() => old.emit('connected', { user_name: 'ghost' }));
    expect(q('.login-container')).not.toBeNull();
    // Its reconnect schedule is over too.
    await doAct(() => vi.advanceTimersByTime(60_000));
    expect(FakeSocket.all).toHaveLength(2);
  });
});

// In the page the client comes in a chunk of its own, after the login has started.
describe('a client that arrives late', () => {
  it('is dropped when a later login came first; only the later one connects', async () => {
    vi.useFakeTimers();
    const arrivals: Array<() => void> = [];
    await mount((url) => new Promise((done) => arrivals.push(() => done(fakeClient(url)))));
    await openApiKeyTab();
    await typeInto('#apikey', 'k1');
    await submit();
    await doAct(() => vi.advanceTimersByTime(5000)); // the login view lets the user try again
    await typeInto('#apikey', 'k2');
    await submit();
    expect(arrivals).toHaveLength(2);
    await doAct(() => arrivals[1]());
    await doAct(() => arrivals[0]());
    expect(FakeSocket.all).toHaveLength(1);
    await doAct(() => last().open());
    expect(last().authKey()).toBe('k2');
  });

  it('that cannot be loaded gives a network error, and the next login tries again', async () => {
    let fail = true;
    await mount((url) => (fail ? Promise.reject(new Error('chunk gone')) : fakeClient(url)));
    await openApiKeyTab();
    await typeInto('#apikey', 'k1');
    await submit();
    await vi.waitFor(() => expect(q('.error')?.textContent).toBe('Network error: chunk gone'), CHUNK);
    expect(q<HTMLButtonElement>('.submit-btn')!.textContent).toBe('Connect');
    fail = false;
    await submit();
    await doAct(() => last().open());
    expect(last().authKey()).toBe('k1');
  });
});

describe('logout', () => {
  it('removes td_server and td_apikey, keeps the rest, ends the client and does not log in again', async () => {
    const kept = { td_user: '{"name":"ann"}', td_muted: '{"c1":true}', td_blocked: '["u9"]', td_push_dismissed: '1' };
    for (const [k, v] of Object.entries(kept)) localStorage.setItem(k, v);
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ user_name: 'ann' });
    await doAct(() => q<HTMLButtonElement>('.logout-btn')!.click());
    expect(q('.login-container')).not.toBeNull();
    expect(localStorage.getItem('td_server')).toBeNull();
    expect(localStorage.getItem('td_apikey')).toBeNull();
    for (const [k, v] of Object.entries(kept)) expect(localStorage.getItem(k)).toBe(v);
    expect(FakeSocket.all).toHaveLength(1);
    expect(FakeSocket.all[0].closed).toBe(true);
    await openApiKeyTab();
    expect(q<HTMLInputElement>('#apikey')!.value).toBe('');
  });
});

describe('chat view start', () => {
  it('loads the blocked list before asking for channels, and a selection loads history, pins, then members', async () => {
    const isChanList = (b: Uint8Array) => decodeFrame(b)?.opcode === Opcode.CHAN_LIST;
    const requests: Array<{ path: string; channelsAsked: boolean }> = [];
    vi.stubGlobal('fetch', (url: string) => {
      requests.push({ path: new URL(url).pathname, channelsAsked: last().sent.some(isChanList) });
      return Promise.resolve(new Response('{}'));
    });
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ user_name: 'ann' });
    await vi.waitFor(() => expect(last().sent.some(isChanList)).toBe(true));
    expect(requests.find((r) => r.path === '/api/v1/blocked')?.channelsAsked).toBe(false);

    await doAct(() => last().receive(Opcode.CHAN_LIST_RES, { channels: [{ id: 'c1', name: 'general', type: 'public' }] }));
    await vi.waitFor(() => expect(requests.map((r) => r.path)).toContain('/api/v1/members/c1'));
    expect(requests.map((r) => r.path).filter((p) => p.includes('c1'))).toEqual([
      '/api/v1/channels/c1/messages',
      '/api/v1/pins/c1',
      '/api/v1/members/c1',
    ]);
  });
});

describe('a desktop notification of a view that has gone', () => {
  it('only focuses the window when clicked after logout: no channel opens and the title stays', async () => {
    const shown: Array<{ onclick: (() => void) | null }> = [];
    class FakeNotification {
      static permission = 'granted';
      onclick: (() => void) | null = null;
      constructor() {
        shown.push(this);
      }
      close() {}
    }
    vi.stubGlobal('Notification', FakeNotification);
    const asked: string[] = [];
    vi.stubGlobal('fetch', (url: string) => {
      asked.push(new URL(url).pathname);
      return Promise.resolve(new Response('{}'));
    });
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ id: 'u1', user_name: 'ann' });
    const channels = [
      { id: 'c1', name: 'general', type: 'public' },
      { id: 'c2', name: 'random', type: 'public' },
    ];
    await doAct(() => last().receive(Opcode.CHAN_LIST_RES, { channels }));
    await vi.waitFor(() => expect(asked).toContain('/api/v1/channels/c1/messages'));
    // A mention in a channel not shown raises a notification while the page is visible.
    const mention = { channel_id: 'c2', seq: 5, sender_id: 'u2', sender_name: 'bo', content: 'hi @ann', timestamp: 1 };
    await doAct(() => last().receive(Opcode.MSG_RECV, mention));
    expect(shown).toHaveLength(1);

    await doAct(() => q<HTMLButtonElement>('.logout-btn')!.click());
    const title = document.title;
    asked.length = 0;
    await doAct(() => shown[0].onclick?.());
    expect(asked).toEqual([]);
    expect(document.title).toBe(title);
  });
});

describe('a chat view that has gone', () => {
  it('sends no join and asks for nothing when its channel\'s history answers after the admin view replaced it', async () => {
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    const asked: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      const path = new URL(url).pathname;
      asked.push(path);
      if (path === '/api/v1/channels/c1/messages') await held;
      return new Response(JSON.stringify({ messages: [{ seq: 4, channel_id: 'c1', content: 'x' }], has_more: false }));
    });
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ id: 'u1', user_name: 'ann' });
    await doAct(() => last().receive(Opcode.CHAN_LIST_RES, { channels: [{ id: 'c1', name: 'general', type: 'public' }] }));
    await vi.waitFor(() => expect(asked).toContain('/api/v1/channels/c1/messages'));
    await doAct(() => q<HTMLButtonElement>('[title="Admin Panel"]')!.click());
    await vi.waitFor(() => expect(q('.admin')).not.toBeNull(), CHUNK);
    const sentBefore = last().sent.length;
    asked.length = 0;
    await act(async () => {
      release();
      await new Promise((r) => setTimeout(r, 20));
    });
    const opcodes = last().sent.slice(sentBefore).map((b) => decodeFrame(b)?.opcode);
    expect(opcodes).not.toContain(Opcode.CHAN_JOIN);
    expect(asked.filter((p) => p.startsWith('/api/v1/channels/'))).toEqual([]);
  });
});

describe('a chat view that has gone, failing late', () => {
  it('raises no alert when a channel it was creating fails after the admin view replaced it', async () => {
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      if (init?.method === 'POST' && new URL(url).pathname === '/api/v1/channels') {
        await held;
        return new Response('{"error":"nope"}', { status: 500 });
      }
      return new Response('{}');
    });
    const alerted = vi.fn();
    vi.stubGlobal('alert', alerted);
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ id: 'u1', user_name: 'ann' });
    await doAct(() => q<HTMLButtonElement>('[title="New channel"]')!.click());
    await typeInto('#cc-name', 'late');
    await submit();
    await doAct(() => q<HTMLButtonElement>('[title="Admin Panel"]')!.click());
    await vi.waitFor(() => expect(q('.admin')).not.toBeNull(), CHUNK);
    await act(async () => {
      release();
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(alerted).not.toHaveBeenCalled();
  });
});

describe('admin view', () => {
  /** Ann logs in with her stored key and opens the admin view; requests find no service. */
  async function annInAdminView() {
    vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')));
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    localStorage.setItem('td_server', 'http://svc:1');
    localStorage.setItem('td_apikey', 'k1');
    await mount();
    await doAct(() => last().open());
    await authOk({ user_name: 'ann' });
    await doAct(() => q<HTMLButtonElement>('[title="Admin Panel"]')!.click());
    // The view arrives in its own chunk.
    await vi.waitFor(() => expect(q('.admin')).not.toBeNull(), CHUNK);
  }

  it('replaces the chat view until its back button, and survives a re-login', async () => {
    await annInAdminView();
    await doAct(() => last().receive(Opcode.AUTH_ERR, { message: 'bad' }));
    expect(q('.login-container')).not.toBeNull();
    await doAct(() => last().open());
    await doAct(() => last().receive(Opcode.AUTH_OK, { user_name: 'ann' }));
    expect(q('.admin')).not.toBeNull();
    await doAct(() => q<HTMLButtonElement>('.back')!.click());
    expect(q('.logout-btn')).not.toBeNull();
  });

  it('coming back while the connection is away shows it is away, until it is back', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await annInAdminView();
    const dropped = last();
    await doAct(() => {
      dropped.readyState = 3;
      dropped.onclose?.({});
    });
    await doAct(() => q<HTMLButtonElement>('.back')!.click());
    expect(q('.user-status')?.textContent).toBe('Reconnecting...');
    await vi.waitFor(() => expect(last()).not.toBe(dropped), { timeout: 3000 });
    await doAct(() => last().open());
    await doAct(() => last().receive(Opcode.AUTH_OK, { user_name: 'ann' }));
    expect(q('.user-status')?.textContent).toBe('Online');
  });
});
