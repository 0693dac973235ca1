// Bundles the formatter benchmark for Node into the build tree (Node runs no TypeScript itself).
import { build } from 'vite';
import process from 'node:process';
import { URL, fileURLToPath } from 'node:url';

const out = process.argv[2];
if (!out) throw new Error('usage: bundle.mjs OUT_DIR');
await build({
  configFile: false,
  logLevel: 'warn',
  build: {
    ssr: fileURLToPath(new URL('./bench.ts', import.meta.url)),
    outDir: out,
    emptyOutDir: true,
    target: 'node20',
    minify: false,
    rollupOptions: { output: { entryFileNames: 'format-bench.mjs' } },
  },
  ssr: { noExternal: true },
});
