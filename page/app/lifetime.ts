import { useEffect, useRef } from 'preact/hooks';

/**
 * Anything with an `on(event, callback)` registration, such as the realtime client.
 * The client offers no way to remove a callback, so a scope hands it a guarded
 * callback that turns inert once the scope is disposed.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- any callback shape must fit
export type HandlerHost = { on(event: string, callback: (...args: any[]) => void): unknown };

/** A client that can also withdraw a callback: `subscribe` returns the withdrawal. */
type Subscribable = {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- any callback shape must fit
  subscribe(event: string, callback: (...args: any[]) => void): () => void;
};

/**
 * Everything a view registers with the outside world goes through one scope, so
 * that nothing of the view runs after it is gone: timers, listeners on the
 * document or window, client handlers and any other clean-up.
 */
export interface Scope {
  /** A one-shot timer, cancelled on dispose. Returns a function that cancels it earlier. */
  setTimeout(fn: () => void, ms: number): () => void;
  /** A repeating timer, cancelled on dispose. Returns a function that cancels it earlier. */
  setInterval(fn: () => void, ms: number): () => void;
  /** An event listener, removed on dispose. Returns a function that removes it earlier. */
  listen<E extends Event = Event>(
    target: EventTarget,
    type: string,
    fn: (event: E) => void,
    options?: AddEventListenerOptions | boolean,
  ): () => void;
  /**
   * The client as this scope sees it: handlers registered through the returned
   * `on` stop being called once the scope is disposed. Keeps the client's own
   * typing of event names and payloads.
   */
  client<C extends HandlerHost>(client: C): Pick<C, 'on'>;
  /**
   * One client handler that stops being called once the scope is disposed. For a
   * client whose `on` is generic over its event map, `client(c).on` keeps the
   * payload type exact where this form widens it.
   */
  on<E extends string, F extends (...args: never[]) => void>(
    client: { on(event: E, callback: F): unknown },
    event: E,
    fn: F,
  ): void;
  /** Wraps a callback so that calls after dispose do nothing (for callbacks handed elsewhere). */
  guard<A extends unknown[]>(fn: (...args: A) => void): (...args: A) => void;
  /** Runs `fn` on dispose; at once when the scope is already disposed. */
  onDispose(fn: () => void): void;
  /** Releases everything, last registered first. Later calls do nothing. */
  dispose(): void;
  readonly disposed: boolean;
}

export function createScope(): Scope {
  let disposed = false;
  // Keyed so that early cancellation can drop its own entry and long-lived
  // views that churn through timers do not accumulate disposers.
  const disposers = new Map<number, () => void>();
  let nextId = 0;

  const register = (release: () => void): (() => void) => {
    if (disposed) {
      release();
      return () => {};
    }
    const id = nextId++;
    disposers.set(id, release);
    return () => {
      if (disposers.delete(id)) release();
    };
  };

  // A client that can withdraw a callback gets it withdrawn on dispose; either way the
  // callback is guarded, so a late emission already under way cannot reach the view.
  const attach = (client: HandlerHost, event: string, fn: (...args: unknown[]) => void) => {
    if (disposed) return;
    const guarded = scope.guard(fn);
    const subscribe = (client as Partial<Subscribable>).subscribe;
    if (typeof subscribe === 'function') register(subscribe.call(client, event, guarded));
    else client.on(event, guarded);
  };

  const scope: Scope = {
    get disposed() {
      return disposed;
    },

    setTimeout(fn, ms) {
      if (disposed) return () => {};
      let cancel = () => {};
      const handle = globalThis.setTimeout(() => {
        cancel();
        fn();
      }, ms);
      cancel = register(() => globalThis.clearTimeout(handle));
      return cancel;
    },

    setInterval(fn, ms) {
      if (disposed) return () => {};
      const handle = globalThis.setInterval(fn, ms);
      return register(() => globalThis.clearInterval(handle));
    },

    listen(target, type, fn, options) {
      if (disposed) return () => {};
      const listener = fn as EventListener;
      target.addEventListener(type, listener, options);
      return register(() => target.removeEventListener(type, listener, options));
    },

    client<C extends HandlerHost>(client: C) {
      const view = {
        on(event: string, fn: (...args: unknown[]) => void) {
          attach(client, event, fn);
          return view;
        },
      };
      return view as unknown as Pick<C, 'on'>;
    },

    on(client, event, fn) {
      attach(client as unknown as HandlerHost, event, fn as unknown as (...args: unknown[]) => void);
    },

    guard(fn) {
      return (...args) => {
        if (!disposed) fn(...args);
      };
    },

    onDispose(fn) {
      register(fn);
    },

    dispose() {
      if (disposed) return;
      disposed = true;
      const pending = [...disposers.values()].reverse();
      disposers.clear();
      for (const release of pending) {
        try {
          release();
        } catch (err) {
          // One faulty clean-up must not keep the others from running.
          console.error('[lifetime] dispose failed:', err);
        }
      }
    },
  };
  return scope;
}

/**
 * The scope of the calling component: created on first render, disposed when the
 * component unmounts. Register from effects or event handlers, not during render.
 */
export function useLifetime(): Scope {
  const ref = useRef<Scope | null>(null);
  if (ref.current === null) ref.current = createScope();
  const scope = ref.current;
  useEffect(() => () => scope.dispose(), [scope]);
  return scope;
}
