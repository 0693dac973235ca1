// What a screenshot shows, measured with ImageMagick: how colourful a region is, and runs of
// one colour along a row.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Straight RGB bytes of a region of a PNG file (or of the whole image without a region). */
export async function rgbPixels(path: string, rect?: Rect): Promise<{ width: number; height: number; data: Buffer }> {
  const crop = rect ? ['-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '+repage'] : [];
  const { stdout: size } = await run('convert', [path, ...crop, '-format', '%w %h', 'info:']);
  const [width, height] = size.trim().split(' ').map(Number);
  const { stdout } = await run('convert', [path, ...crop, '-depth', '8', 'rgb:-'], {
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  return { width, height, data: stdout };
}

/**
 * Of the pixels drawn on the dark theme's background (anything clearly lighter), the share
 * that is clearly coloured: a black-and-white emoji scores about 0, a colour one well above.
 */
export async function colourfulShare(path: string, rect?: Rect): Promise<number> {
  const { data } = await rgbPixels(path, rect);
  let drawn = 0;
  let coloured = 0;
  for (let i = 0; i < data.length; i += 3) {
    const max = Math.max(data[i], data[i + 1], data[i + 2]);
    const min = Math.min(data[i], data[i + 1], data[i + 2]);
    if (max < 60) continue;
    drawn++;
    if (max - min > 60) coloured++;
  }
  return drawn === 0 ? 0 : coloured / drawn;
}

/** Pixels close to a colour (each channel within `tolerance`) in a region. */
export async function pixelsNear(
  path: string,
  rect: Rect,
  rgb: [number, number, number],
  tolerance = 8,
): Promise<{ count: number; widestRun: number }> {
  const { width, data } = await rgbPixels(path, rect);
  let count = 0;
  let widestRun = 0;
  let run = 0;
  for (let i = 0, p = 0; i < data.length; i += 3, p++) {
    if (p % width === 0) run = 0;
    const near =
      Math.abs(data[i] - rgb[0]) <= tolerance &&
      Math.abs(data[i + 1] - rgb[1]) <= tolerance &&
      Math.abs(data[i + 2] - rgb[2]) <= tolerance;
    if (near) {
      count++;
      run++;
      widestRun = Math.max(widestRun, run);
    } else {
      run = 0;
    }
  }
  return { count, widestRun };
}
