import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { createScope, useLifetime, type Scope } from './lifetime';

interface FakeEvents {
  message: { seq: number };
  disconnected: undefined;
}

// Same registration shape as the realtime client: callbacks can be added, never removed.
class FakeClient {
  handlers = new Map<string, ((payload: unknown) => void)[]>();
  on<K extends keyof FakeEvents>(event: K, cb: (payload: FakeEvents[K]) => void): this {
    const list = this.handlers.get(event) ?? [];
    list.push(cb as (payload: unknown) => void);
    this.handlers.set(event, list);
    return this;
  }
  emit<K extends keyof FakeEvents>(event: K, payload: FakeEvents[K]) {
    for (const cb of this.handlers.get(event) ?? []) cb(payload);
  }
}

// A client that can withdraw callbacks, like the realtime client's `subscribe`.
class WithdrawingClient extends FakeClient {
  subscribe<K extends keyof FakeEvents>(event: K, cb: (payload: FakeEvents[K]) => void): () => void {
    this.on(event, cb);
    return () => {
      const list = this.handlers.get(event) ?? [];
      this.handlers.set(
        event,
        list.filter((x) => x !== cb),
      );
    };
  }
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Each registration kind, with a way to trigger it and the number of calls expected.
const kinds: [string, (s: Scope, fn: () => void) => () => void][] = [
  [
    'timeout',
    (s, fn) => {
      s.setTimeout(fn, 100);
      return () => vi.advanceTimersByTime(100);
    },
  ],
  [
    'interval',
    (s, fn) => {
      s.setInterval(fn, 100);
      return () => vi.advanceTimersByTime(100);
    },
  ],
  [
    'document listener',
    (s, fn) => {
      s.listen(document, 'keydown', fn);
      return () => document.dispatchEvent(new Event('keydown'));
    },
  ],
  [
    'client handler',
    (s, fn) => {
      const client = new FakeClient();
      s.on(client, 'message', fn);
      return () => client.emit('message', { seq: 1 });
    },
  ],
  [
    'client view handler',
    (s, fn) => {
      const client = new FakeClient();
      s.client(client).on('disconnected', fn);
      return () => client.emit('disconnected', undefined);
    },
  ],
  [
    'guarded callback',
    (s, fn) => {
      const g = s.guard(fn);
      return () => g();
    },
  ],
];

describe('scope', () => {
  it.each(kinds)('%s runs while alive and never after dispose', (_name, setup) => {
    const scope = createScope();
    const fn = vi.fn();
    const trigger = setup(scope, fn);
    trigger();
    expect(fn).toHaveBeenCalledTimes(1);
    scope.dispose();
    trigger();
    expect(fn).toHaveBeenCalledTimes(1);
  });

  it.each(kinds)('%s registered after dispose never runs', (_name, setup) => {
    const scope = createScope();
    scope.dispose();
    const fn = vi.fn();
    setup(scope, fn)();
    expect(fn).not.toHaveBeenCalled();
  });

  it('passes the client payload through, and chains', () => {
    const scope = createScope();
    const client = new FakeClient();
    const seen: string[] = [];
    scope
      .client(client)
      .on('message', (m) => seen.push(`m${m.seq}`))
      .on('disconnected', () => seen.push('d'));
    client.emit('message', { seq: 7 });
    client.emit('disconnected', undefined);
    scope.dispose();
    client.emit('message', { seq: 8 });
    expect(seen).toEqual(['m7', 'd']);
  });

  it('withdraws the callbacks of a client that can withdraw them', () => {
    const scope = createScope();
    const client = new WithdrawingClient();
    scope.on(client, 'message', () => {});
    scope.client(client).on('disconnected', () => {});
    expect(client.handlers.get('message')).toHaveLength(1);
    scope.dispose();
    expect(client.handlers.get('message')).toHaveLength(0);
    expect(client.handlers.get('disconnected')).toHaveLength(0);
  });

  it('cancels a timer early and releases only that one', () => {
    const scope = createScope();
    const a = vi.fn();
    const b = vi.fn();
    const cancelA = scope.setTimeout(a, 50);
    scope.setTimeout(b, 50);
    cancelA();
    vi.advanceTimersByTime(50);
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledOnce();
  });

  it('removes a listener early', () => {
    const scope = createScope();
    const fn = vi.fn();
    const remove = scope.listen(window, 'resize', fn);
    remove();
    window.dispatchEvent(new Event('resize'));
    expect(fn).not.toHaveBeenCalled();
  });

  it('runs disposers last first, once, and survives a throwing one', () => {
    const scope = createScope();
    const order: string[] = [];
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    scope.onDispose(() => order.push('first'));
    scope.onDispose(() => {
      throw new Error('boom');
    });
    scope.onDispose(() => order.push('third'));
    scope.dispose();
    scope.dispose();
    expect(order).toEqual(['third', 'first']);
    expect(spy).toHaveBeenCalledOnce();
    expect(scope.disposed).toBe(true);
    spy.mockRestore();
  });

  it('runs onDispose at once when already disposed', () => {
    const scope = createScope();
    scope.dispose();
    const fn = vi.fn();
    scope.onDispose(fn);
    expect(fn).toHaveBeenCalledOnce();
  });
});

describe('useLifetime', () => {
  it('keeps one scope across renders and disposes it on unmount', () => {
    const scopes: Scope[] = [];
    function View({ n }: { n: number }) {
      const scope = useLifetime();
      scopes.push(scope);
      return <span>{n}</span>;
    }
    const root = document.createElement('div');
    render(<View n={1} />, root);
    render(<View n={2} />, root);
    expect(scopes[0]).toBe(scopes[1]);
    const fn = vi.fn();
    scopes[0].setTimeout(fn, 10);
    render(null, root);
    vi.advanceTimersByTime(10);
    expect(scopes[0].disposed).toBe(true);
    expect(fn).not.toHaveBeenCalled();
  });
});
