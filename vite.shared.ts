import preact from '@preact/preset-vite';
import type { PluginOption } from 'vite';

// Plugins of the page build, shared by the build and the unit tests so both compile JSX alike.
//
// Two choices keep the page's scripts small:
// - JSX compiles to `h(type, props, ...children)`: the same vnodes as the automatic runtime, a
//   few bytes shorter per element (no `children:` key, no array), ≈ 4 KB over the page;
// - a dynamic import is not wrapped in a preloading helper. The helper fetches a chunk's own
//   stylesheets and the chunks it imports ahead of it; the page's chunks bring no stylesheets
//   (`cssCodeSplit: false`; the chat view's is linked by the page itself) and are served from
//   memory, so the helper only added ≈ 2 KB to the first script.
const PRELOAD_HELPER = '\0vite/preload-helper.js';

export function pagePlugins(): PluginOption[] {
  return [
    preact(),
    {
      name: 'tindrel:classic-jsx',
      enforce: 'pre',
      // After the preset's own `config`, which asks for the automatic runtime.
      config: () => ({
        oxc: {
          // No `__source` props in tests either: they would reach components as props.
          jsx: { runtime: 'classic', pragma: '__jsxH', pragmaFrag: '__jsxFragment', development: false },
          jsxInject: "import { h as __jsxH, Fragment as __jsxFragment } from 'preact'",
        },
      }),
    },
    {
      name: 'tindrel:no-preload-helper',
      enforce: 'pre',
      apply: 'build',
      resolveId: (id) => (id === PRELOAD_HELPER ? id : undefined),
      load: (id) => (id === PRELOAD_HELPER ? 'export const __vitePreload = (load) => load();' : undefined),
    },
  ];
}
