// Panels opened after start come in their own chunks, fetched the first time they are shown,
// so the first script stays small.
import type { ComponentType, FunctionComponent } from 'preact';
import { useEffect, useState } from 'preact/hooks';

/**
 * A component that fetches `load` on its first render and shows nothing until it has arrived.
 * A chunk that fails to arrive is logged; the next render tries again.
 */
export function lazyPanel<P extends object>(area: string, load: () => Promise<ComponentType<P>>): FunctionComponent<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;

  const fetchOnce = () => {
    pending ??= load().then(
      (component) => (loaded = component),
      (err: unknown) => {
        pending = null;
        throw err;
      },
    );
    return pending;
  };

  return function LazyPanel(props: P) {
    const [, setArrived] = useState(0);
    useEffect(() => {
      if (loaded) return;
      let live = true;
      fetchOnce().then(
        () => live && setArrived((n) => n + 1),
        (err: unknown) => console.log(`[${area}] panel failed to load:`, err),
      );
      return () => {
        live = false;
      };
    }, []);
    const Component = loaded;
    return Component ? <Component {...props} /> : null;
  };
}
