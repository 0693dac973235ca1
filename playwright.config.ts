import { defineConfig } from '@playwright/test';

// Browser journeys run in Debian's Chromium; nothing is downloaded.
export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.spec.ts',
  timeout: 60_000,
  expect: { timeout: 10_000 },
  workers: 1,
  // On CI a journey that fails once is run again, so one slow moment of a shared machine does
  // not fail the whole run; locally a failure shows at once.
  retries: process.env.CI ? 1 : 0,
  reporter: [['line']],
  // Reference images change only on purpose: `--update-snapshots` writes them, nothing else.
  updateSnapshots: 'none',
  use: {
    headless: true,
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
    },
    trace: 'off',
  },
});
