// Panels opened after start come in their own script, fetched the first time one is shown.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export function lazyPanel<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  return function LazyPanel(props: P) {
    const [Panel, setPanel] = useState<ComponentType<P> | null>(() => loaded);
    useEffect(() => {
      if (Panel) return;
      let live = true;
      load().then(
        (c) => {
          loaded = c;
          if (live) setPanel(() => c);
        },
        (err: unknown) => console.log('[chat] panel load error:', err),
      );
      return () => {
        live = false;
      };
    }, [Panel]);
    return Panel ? <Panel {...props} /> : null;
  };
}
