import type { Page } from '@playwright/test';
import { test, expect } from './support/service';
import { wireBundle } from './support/wire-bundle';
import type { TdWire } from './support/wire-entry';
import type { SocketConstructor } from '../page/wire/realtime-client';
import { REALTIME_EVENTS } from '../page/wire/testing';

// What the page keeps for the journey: each client by name, and every event it raised.
interface WireWindow {
  tdWire: TdWire;
  clients: Record<string, InstanceType<TdWire['RealtimeClient']>>;
  events: Record<string, Array<[string, unknown]>>;
  sockets: Record<string, WebSocket[]>;
}

const EVENTS = REALTIME_EVENTS;

/** Creates a client named `who` in the page, records its events, and connects it with `key`. */
async function connectClient(page: Page, who: string, key: string): Promise<void> {
  await page.evaluate(
    ({ who, key, events }) => {
      const w = window as unknown as WireWindow;
      w.clients ??= {};
      w.events ??= {};
      w.sockets ??= {};
      const log: Array<[string, unknown]> = (w.events[who] = []);
      const sockets: WebSocket[] = (w.sockets[who] = []);
      // The page's own WebSocket, counted, so the journey can see every connection attempt.
      class CountedSocket extends WebSocket {
        constructor(url: string) {
          super(url);
          sockets.push(this);
        }
      }
      const client = new w.tdWire.RealtimeClient(w.tdWire.wsAddress(''), {
        WebSocket: CountedSocket as unknown as SocketConstructor,
      });
      for (const name of events) client.on(name, (payload: unknown) => log.push([name, payload]));
      w.clients[who] = client;
      client.connect(key);
    },
    { who, key, events: [...EVENTS] },
  );
}

/** Waits until `who` has raised `event` at least `count` times; returns the payloads. */
async function waitForEvents(page: Page, who: string, event: string, count = 1): Promise<unknown[]> {
  await page.waitForFunction(
    ({ who, event, count }) =>
      ((window as unknown as WireWindow).events[who] ?? []).filter(([name]) => name === event).length >= count,
    { who, event, count },
  );
  return page.evaluate(
    ({ who, event }) =>
      (window as unknown as WireWindow).events[who].filter(([name]) => name === event).map(([, p]) => p),
    { who, event },
  );
}

test('the page’s wire client talks to the real service', async ({ page, service }) => {
  const [alice, bob] = service.accounts;

  await test.step('the wire modules run in the page served by the service', async () => {
    await page.goto(service.url + '/');
    await page.addScriptTag({ content: await wireBundle() });
    const address = await page.evaluate(() => (window as unknown as WireWindow).tdWire.wsAddress(''));
    expect(address).toBe(service.url.replace(/^http/, 'ws') + '/ws');
  });

  await test.step('a client connects to the page’s origin and authenticates with its key', async () => {
    await connectClient(page, 'bob', bob.key);
    const [info] = (await waitForEvents(page, 'bob', 'connected')) as Array<Record<string, unknown>>;
    expect(info.user_name).toBe('Bob');
    expect(info.user_id).toBe(bob.id);
    const state = await page.evaluate(() => {
      const c = (window as unknown as WireWindow).clients.bob;
      return { authenticated: c.authenticated, userId: c.userId, userName: c.userName };
    });
    expect(state).toEqual({ authenticated: true, userId: bob.id, userName: 'Bob' });
  });

  await test.step('the channel list comes back as an array of channel records', async () => {
    await page.evaluate(() => (window as unknown as WireWindow).clients.bob.listChannels());
    const [channels] = (await waitForEvents(page, 'bob', 'channelList')) as Array<Array<{ id: unknown }>>;
    expect(channels.map((c) => c.id)).toContain('general');
  });

  await test.step('a message sent by one client reaches both as MSG_RECV', async () => {
    await connectClient(page, 'alice', alice.key);
    await waitForEvents(page, 'alice', 'connected');
    const sent = await page.evaluate(() => {
      const w = window as unknown as WireWindow;
      w.clients.alice.joinChannel('general', 0);
      w.clients.bob.joinChannel('general', 0);
      return w.clients.bob.sendMessage('general', 'hello from the wire journey ✓');
    });
    expect(sent).toBe(true);
    for (const who of ['bob', 'alice']) {
      await page.waitForFunction(
        (who) =>
          (window as unknown as WireWindow).events[who].some(
            ([name, p]) => name === 'message' && (p as { content?: string }).content === 'hello from the wire journey ✓',
          ),
        who,
      );
    }
    const echo = (await waitForEvents(page, 'alice', 'message')) as Array<Record<string, unknown>>;
    const mine = echo.find((m) => m.content === 'hello from the wire journey ✓');
    expect(mine).toMatchObject({ channel_id: 'general', sender_id: bob.id, sender_name: 'Bob' });
    expect(typeof mine?.seq).toBe('number');
  });

  await test.step('typing reaches the other member', async () => {
    await page.evaluate(() => (window as unknown as WireWindow).clients.bob.sendTyping('general'));
    const [typing] = (await waitForEvents(page, 'alice', 'typing')) as Array<Record<string, unknown>>;
    expect(typing).toMatchObject({ channel_id: 'general', user_id: bob.id });
  });

  await test.step('the JSON API on the page’s origin returns the message in the history', async () => {
    const page1 = await page.evaluate(async (key) => {
      const w = window as unknown as WireWindow;
      const api = new w.tdWire.Api({ serverUrl: '', apiKey: key });
      return api.getHistory('general', { limit: 30 });
    }, alice.key);
    expect(page1.ok).toBe(true);
    const contents = page1.data.messages.map((m) => m.content);
    expect(contents).toContain('hello from the wire journey ✓');
  });

  await test.step('a wrong key is refused with authError and the client stays unauthenticated', async () => {
    await connectClient(page, 'stranger', 'td_not_a_key');
    const [refusal] = (await waitForEvents(page, 'stranger', 'authError')) as Array<Record<string, unknown>>;
    expect(typeof refusal.message).toBe('string');
    expect(await page.evaluate(() => (window as unknown as WireWindow).clients.stranger.authenticated)).toBe(false);
    await page.evaluate(() => (window as unknown as WireWindow).clients.stranger.disconnect());
  });

  await test.step('when the service restarts, the client reconnects and authenticates again', async () => {
    await service.stop();
    await waitForEvents(page, 'bob', 'disconnected');
    expect(await page.evaluate(() => (window as unknown as WireWindow).clients.bob.sendMessage('general', 'lost'))).toBe(
      false,
    );
    await service.restart();
    await waitForEvents(page, 'bob', 'connected', 2);
    expect(await page.evaluate(() => (window as unknown as WireWindow).clients.bob.authenticated)).toBe(true);
    expect(await page.evaluate(() => (window as unknown as WireWindow).sockets.bob.length)).toBeGreaterThan(1);
  });

  await test.step('disconnect closes the connection for good', async () => {
    const attempts = await page.evaluate(() => {
      const w = window as unknown as WireWindow;
      w.clients.bob.disconnect();
      return w.sockets.bob.length;
    });
    await page.waitForFunction(() => {
      const sockets = (window as unknown as WireWindow).sockets.bob;
      return sockets[sockets.length - 1].readyState === WebSocket.CLOSED;
    });
    // A full round trip of another client gives a wrongly scheduled reconnect time to show.
    await waitForEvents(page, 'alice', 'connected', 2);
    await page.evaluate(() => {
      const w = window as unknown as WireWindow;
      w.clients.alice.joinChannel('general', 0);
      w.clients.alice.sendMessage('general', 'after bob left');
    });
    await page.waitForFunction(() =>
      (window as unknown as WireWindow).events.alice.some(
        ([name, p]) => name === 'message' && (p as { content?: string }).content === 'after bob left',
      ),
    );
    expect(await page.evaluate(() => (window as unknown as WireWindow).sockets.bob.length)).toBe(attempts);
    expect(await page.evaluate(() => (window as unknown as WireWindow).clients.bob.ws)).toBeNull();
  });
});
