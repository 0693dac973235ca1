#!/usr/bin/env node
// Renders icon.svg into every icon file the shell and its packaging name. Run by hand after
// changing the drawing (`node icons/render.mjs`); the results are committed.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { Buffer } from 'node:buffer';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'tindrel-icons-'));

// Straight 8-bit RGBA PNG of the drawing at `size` pixels square.
function render(size) {
  const out = join(work, `${size}.png`);
  execFileSync('convert', ['-background', 'none', '-density', '384', join(here, 'icon.svg'),
    '-resize', `${size}x${size}`, '-depth', '8', '-strip', `PNG32:${out}`]);
  return readFileSync(out);
}

function ico(sizes) {
  const images = sizes.map(render);
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach((png, i) => {
    const at = 6 + 16 * i;
    header.writeUInt8(sizes[i] >= 256 ? 0 : sizes[i], at);
    header.writeUInt8(sizes[i] >= 256 ? 0 : sizes[i], at + 1);
    header.writeUInt16LE(1, at + 4);
    header.writeUInt16LE(32, at + 6);
    header.writeUInt32LE(png.length, at + 8);
    header.writeUInt32LE(offset, at + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images]);
}

function icns(entries) {
  const chunks = entries.map(([type, size]) => {
    const png = render(size);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(8 + chunks.reduce((n, c) => n + c.length, 0), 4);
  return Buffer.concat([head, ...chunks]);
}

try {
  writeFileSync(join(here, '32x32.png'), render(32));
  writeFileSync(join(here, '128x128.png'), render(128));
  writeFileSync(join(here, '128x128@2x.png'), render(256));
  writeFileSync(join(here, 'icon.png'), render(1024));
  writeFileSync(join(here, 'app.ico'), ico([16, 32, 48, 64, 128, 256]));
  writeFileSync(join(here, 'icon.icns'), icns([
    ['icp4', 16], ['icp5', 32], ['ic11', 32], ['icp6', 64], ['ic12', 64], ['ic07', 128],
    ['ic08', 256], ['ic13', 256], ['ic09', 512], ['ic14', 512], ['ic10', 1024],
  ]));
} finally {
  rmSync(work, { recursive: true, force: true });
}
