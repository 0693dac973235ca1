import { defineConfig } from 'vite';
import { mangleInternals } from './vite.mangle.ts';
import { pagePlugins } from './vite.shared.ts';

// The built page goes to dist/, which the desktop build packs into the executable
// and the local service serves at its own origin.
export default defineConfig({
  root: 'page',
  plugins: [
    ...pagePlugins(),
    // Members that never leave the page get short names (see vite.mangle.ts).
    mangleInternals([
      {
        file: './chat/store.ts',
        declarations: ['state', 'ChatInternals', 'ChatStore', 'ChatEnv', 'PageFacilities', 'ChatClient'],
      },
      { file: './chat/message.ts', declarations: ['ChatMessage'], only: /^_/ },
      { file: './wire/realtime-client.ts', declarations: ['RealtimeClient'] },
      // The codec's own classes: their members are not the page's API nor the wire's.
      { file: '@msgpack/msgpack/dist.esm/Encoder.mjs', declarations: ['Encoder'] },
      { file: '@msgpack/msgpack/dist.esm/Decoder.mjs', declarations: ['Decoder', 'StackPool'] },
      { file: '@msgpack/msgpack/dist.esm/CachedKeyDecoder.mjs', declarations: ['CachedKeyDecoder'] },
      { file: '@msgpack/msgpack/dist.esm/ExtensionCodec.mjs', declarations: ['ExtensionCodec'] },
    ]),
  ],
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
    // One stylesheet for the whole page, linked by the document (see vite.shared.ts).
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        // The one stylesheet keeps the name of the page's entry, as the script does.
        assetFileNames: ({ names }) =>
          names.includes('style.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  define: {
    __API_ENDPOINT__: JSON.stringify(process.env.TINDREL_API_ENDPOINT ?? 'http://127.0.0.1:8787'),
    __TELEGRAM_WIDGET_HOST__: JSON.stringify(process.env.TINDREL_TELEGRAM_WIDGET_HOST ?? 'telegram.org'),
  },
});
