import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The built page goes to dist/, which the desktop build packs into the executable
// and the local service serves at its own origin.
export default defineConfig({
  root: 'page',
  plugins: [preact()],
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
  },
  define: {
    __API_ENDPOINT__: JSON.stringify(process.env.TINDREL_API_ENDPOINT ?? 'http://127.0.0.1:8787'),
    __TELEGRAM_WIDGET_HOST__: JSON.stringify(process.env.TINDREL_TELEGRAM_WIDGET_HOST ?? 'telegram.org'),
  },
});
