// Bundles one TypeScript benchmark for Node into the build tree (Node runs no TypeScript itself).
// usage: bundle.mjs ENTRY.ts OUT_DIR OUT_NAME.mjs [PACKAGE_LEFT_OUTSIDE ...]
// Packages named after OUT_NAME stay outside the bundle and are imported at run time.
import { build } from 'vite';
import process from 'node:process';
import path from 'node:path';

const [entry, out, name, ...external] = process.argv.slice(2);
if (!entry || !out || !name) throw new Error('usage: bundle.mjs ENTRY OUT_DIR OUT_NAME [EXTERNAL...]');
await build({
  configFile: false,
  logLevel: 'warn',
  build: {
    ssr: path.resolve(entry),
    outDir: out,
    emptyOutDir: true,
    target: 'node20',
    minify: false,
    rollupOptions: { external, output: { entryFileNames: name } },
  },
  ...(external.length === 0 ? { ssr: { noExternal: true } } : {}),
});
