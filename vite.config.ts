import { defineConfig, type HtmlTagDescriptor, type Plugin } from 'vite';
import { mangleInternals } from './vite.mangle.ts';
import { pagePlugins } from './vite.shared.ts';

// The text font's files are asked for by the document itself, beside its script and stylesheet,
// rather than once the first layout finds text that uses them: the web view shows a view with
// little text only once everything the document has asked for so far has come, fonts included.
function preloadFonts(): Plugin {
  return {
    name: 'tindrel:preload-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const fonts = Object.keys(ctx.bundle ?? {}).filter((f) => /\/inter-[\w-]+\.woff2$/.test(f));
        if (fonts.length === 0) throw new Error('the text font was not found among the built assets');
        return fonts.sort().map(
          (f): HtmlTagDescriptor => ({
            tag: 'link',
            attrs: { rel: 'preload', href: `/${f}`, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head',
          }),
        );
      },
    },
  };
}

// The built page goes to dist/, which the desktop build packs into the executable
// and the local service serves at its own origin.
export default defineConfig({
  root: 'page',
  plugins: [
    ...pagePlugins(),
    preloadFonts(),
    // Members that never leave the page get short names (see vite.mangle.ts).
    mangleInternals(
      [
        {
          file: './chat/store.ts',
          declarations: ['state', 'ChatInternals', 'ChatStore', 'ChatEnv', 'PageFacilities', 'ChatClient'],
        },
        { file: './chat/message.ts', declarations: ['ChatMessage'], only: /^_/ },
        { file: './wire/realtime-client.ts', declarations: ['RealtimeClient'] },
        // The session's address and key keep their names wherever they are passed around.
        { file: './wire/api.ts', declarations: ['Api'], only: /^(?!serverUrl$|apiKey$)/ },
        { file: './session/admin.ts', declarations: ['createAdminStore', 'AdminEnv'] },
        { file: './chat/Timeline.tsx', declarations: ['Listing', 'Listed', 'WindowState'] },
        { file: './chat/row-actions.ts', declarations: ['RowActions'] },
        { file: './chat/MessageRow.tsx', declarations: ['MessageRowProps'] },
        { file: './chat/Sidebar.tsx', declarations: ['SidebarProps'] },
        { file: './chat/ChannelHeader.tsx', declarations: ['ChannelHeaderProps'] },
        { file: './tools/composer/MentionPopup.tsx', declarations: ['MentionPopupProps'] },
        { file: './session/PushControls.tsx', declarations: ['PushProps'] },
        { file: './app/lifetime.ts', declarations: ['Scope'] },
        { file: './session/credentials.ts', declarations: ['Credentials'] },
        // The codec's own classes: their members are neither the page's API nor the wire's.
        { file: '@msgpack/msgpack/dist.esm/Encoder.mjs', declarations: ['Encoder'] },
        { file: '@msgpack/msgpack/dist.esm/Decoder.mjs', declarations: ['Decoder', 'StackPool'] },
        { file: '@msgpack/msgpack/dist.esm/CachedKeyDecoder.mjs', declarations: ['CachedKeyDecoder'] },
        { file: '@msgpack/msgpack/dist.esm/ExtensionCodec.mjs', declarations: ['ExtensionCodec'] },
      ],
      {
        minify: true,
        // What the service sends and answers keeps its field names, whatever is renamed above.
        keep: [
          { file: './wire/frame.ts', declarations: ['*'] },
          {
            file: './wire/api.ts',
            declarations: ['UserRecord', 'RegistrationRecord', 'BotRecord', 'GifRecord', 'HistoryPage', 'ThreadAnswer', 'DmAnswer', 'TelegramAuthAnswer'],
          },
        ],
      },
    ),
  ],
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    // The chunks are minified twice: by the renaming plugin above, then by terser, which finds
    // ≈ 1.5 KB more in what the first minifier leaves. Function expressions that use neither
    // `this` nor `arguments` become arrows (another 1.3 KB): that is only wrong for a function
    // called with `new`, and the page and its libraries build objects with classes, or with
    // functions that use `this`. Arrow-valued members stay arrows: as methods
    // (`onClick(){return f()}`) they are longer.
    minify: 'terser',
    terserOptions: {
      ecma: 2020,
      safari10: false,
      compress: { passes: 3, unsafe_arrows: true },
    },
    modulePreload: false,
    assetsInlineLimit: 0,
    // One stylesheet built from the modules' imports, linked by the document: the login view's
    // rules. The chat and admin views' rules are a stylesheet of their own that the page links
    // when the chat view loads (`chat-view.css?url` in AppRoot).
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        // The document's stylesheet keeps the name of the page's entry, as the script does.
        assetFileNames: ({ names }) =>
          names.includes('style.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
        // The chunks loaded on demand go by their hash alone: their names are written again in
        // every import of them (the chat view's, eleven times).
        chunkFileNames: 'assets/[hash].js',
      },
    },
  },
  define: {
    __API_ENDPOINT__: JSON.stringify(process.env.TINDREL_API_ENDPOINT ?? 'http://127.0.0.1:8787'),
    __TELEGRAM_WIDGET_HOST__: JSON.stringify(process.env.TINDREL_TELEGRAM_WIDGET_HOST ?? 'telegram.org'),
  },
});
