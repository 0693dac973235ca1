import { defineConfig } from 'vite';
import { pagePlugins } from './vite.shared.ts';

// The built page goes to dist/, which the desktop build packs into the executable
// and the local service serves at its own origin.
export default defineConfig({
  root: 'page',
  plugins: pagePlugins(),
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
