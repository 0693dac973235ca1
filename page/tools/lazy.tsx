// Views and panels used after start are separate chunks: a component loaded on its first
// showing, or earlier through `preload` when the page expects to need it soon.
import type { ComponentType } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

export type LazyComponent<P extends object> = ComponentType<P> & {
  /** Starts loading the chunk; the component then shows without an empty frame. */
  preload(): Promise<ComponentType<P>>;
};

/** Puts the keyboard in the chat view's message box, when one is shown. */
export function focusComposer(): void {
  document.querySelector<HTMLElement>('.chat-layout .message-input')?.focus();
}

/**
 * The keyboard of a panel. As it opens, the first control inside the element given the returned
 * ref takes it; when the panel goes while holding it, it goes back to what held it before (the
 * control that opened the panel), or to the composer when that has gone too, instead of to nothing.
 * A modal panel keeps Tab inside: past its last control to its first, and Shift+Tab back.
 */
export function usePanelFocus<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [before] = useState(() => document.activeElement as HTMLElement | null);
  useEffect(() => {
    const el = ref.current;
    el?.querySelector<HTMLElement>('input,button')?.focus();
    const modal = el?.closest('[aria-modal]');
    modal?.addEventListener('keydown', (e) => {
      const all = [...modal.querySelectorAll<HTMLElement>('input,textarea,button:not(:disabled)')];
      if ((e as KeyboardEvent).shiftKey) all.reverse();
      if ((e as KeyboardEvent).key === 'Tab' && document.activeElement === all.at(-1)) {
        e.preventDefault();
        all[0]!.focus();
      }
    });
    return () =>
      queueMicrotask(() => {
        const body = document.body;
        if (document.activeElement !== body) return;
        if (before?.isConnected && before !== body) before.focus();
        else focusComposer();
      });
  }, []);
  return ref;
}

export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): LazyComponent<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const preload = () => {
    pending ??= load().then(
      (c) => (loaded = c),
      (err: unknown) => {
        // A chunk that failed to arrive (offline, a new build) may load on the next showing.
        pending = null;
        throw err;
      },
    );
    return pending;
  };
  function Lazy(props: P) {
    const [Loaded, setLoaded] = useState<ComponentType<P> | null>(() => loaded);
    useEffect(() => {
      if (Loaded) return;
      let live = true;
      preload().then(
        (c) => live && setLoaded(() => c),
        (err: unknown) => console.log('[chat] panel load error:', err),
      );
      return () => {
        live = false;
      };
    }, [Loaded]);
    return Loaded ? <Loaded {...props} /> : null;
  }
  Lazy.preload = preload;
  return Lazy;
}

/**
 * Runs `fn` once the document has loaded and the page has nothing more urgent to do. Nothing is
 * fetched before the load: the web view may hold the first paint of a view with little text
 * until every request the document started has been answered.
 */
export function whenIdle(fn: () => void): () => void {
  let cancel = () => {};
  const idle = () => {
    if (typeof requestIdleCallback === 'function') {
      const id = requestIdleCallback(fn, { timeout: 2000 });
      cancel = () => cancelIdleCallback(id);
    } else {
      const id = setTimeout(fn, 200);
      cancel = () => clearTimeout(id);
    }
  };
  if (document.readyState === 'complete') {
    idle();
  } else {
    addEventListener('load', idle, { once: true });
    cancel = () => removeEventListener('load', idle);
  }
  return () => cancel();
}

/**
 * Links the stylesheet of a view that loads after start and resolves when its rules apply, so
 * that the view never shows unstyled. One that fails to arrive is taken out again and rejects;
 * the view's next load links it anew.
 */
export const linkStylesheet = (href: string) =>
  new Promise((done, fail) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.onload = done;
    link.onerror = () => {
      link.remove();
      fail(new Error(`${href} did not load`));
    };
    document.head.append(link);
  });

const contentfulPaint = (entries: PerformanceEntryList) => entries.some((e) => e.name === 'first-contentful-paint');

/**
 * Runs `fn` in a task after the page has painted: after its first contentful paint where the
 * browser reports paints (the report can come a frame or two after the frame itself), else
 * after the next frame. Returns what cancels it.
 */
export function afterPaint(fn: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stop = () => {};
  const task = () => (timer = setTimeout(fn, 0));
  if (PerformanceObserver.supportedEntryTypes?.includes('paint') && !contentfulPaint(performance.getEntriesByType('paint'))) {
    const observer = new PerformanceObserver((list) => {
      if (!contentfulPaint(list.getEntries())) return;
      observer.disconnect();
      task();
    });
    observer.observe({ type: 'paint' });
    stop = () => observer.disconnect();
  } else {
    const frame = requestAnimationFrame(task);
    stop = () => cancelAnimationFrame(frame);
  }
  return () => {
    stop();
    clearTimeout(timer);
  };
}
