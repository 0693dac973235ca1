import { defineConfig } from 'vitest/config';
import { pagePlugins } from './vite.shared.ts';

// Local times are computed under a zone with daylight saving, so conversions that go wrong
// across a clock change fail here and not only on a user's machine. Workers inherit it.
process.env.TZ = 'Europe/Berlin';

export default defineConfig({
  plugins: pagePlugins(),
  define: {
    __API_ENDPOINT__: JSON.stringify('http://127.0.0.1:8787'),
    __TELEGRAM_WIDGET_HOST__: JSON.stringify('telegram.org'),
  },
  test: {
    include: ['page/**/*.test.ts', 'page/**/*.test.tsx', 'vite.*.test.ts'],
    environment: 'happy-dom',
    // The test document loads no stylesheets; a view that links its own (by its address, which
    // needs the stylesheet processed) counts it as arrived.
    css: { include: [/chat-view\.css/] },
    environmentOptions: { happyDOM: { settings: { handleDisabledFileLoadingAsSuccess: true } } },
    // Generous: CI machines are small and the suite shares them with builds.
    testTimeout: 30_000,
    // Property tests use a fixed seed unless one is given.
    sequence: { seed: 1 },
  },
});
