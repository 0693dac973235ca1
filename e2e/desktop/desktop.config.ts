import { defineConfig } from '@playwright/test';

// Desktop tests drive the real shell under a virtual display; no browser is launched.
export default defineConfig({
  testDir: '.',
  testMatch: '*.desktop.ts',
  timeout: 120_000,
  expect: { timeout: 30_000 },
  workers: 1,
  // On CI, as the browser journeys: one more try for a run upset by the machine (a window
  // manager that never came up under heavy load was seen once).
  retries: process.env.CI ? 1 : 0,
  reporter: [['line']],
  // Apart from the browser journeys' folder, which each of their runs empties.
  outputDir: process.env.TINDREL_DESKTOP_RESULTS ?? '../../build/desktop-test-results',
});
