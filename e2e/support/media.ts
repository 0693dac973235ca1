// Files for the media journeys: dropping them on the chat view and pasting an image, the way
// the browser hands them to the page, and a look into the service's stored uploads.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import type { JSHandle, Page } from '@playwright/test';
import type { RunningService } from './service';

/** A 1 × 1 PNG. */
export const PNG_BYTES = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

export interface FileSpec {
  name: string;
  type: string;
  /** The content; `size` bytes of zeros when absent. */
  base64?: string;
  size?: number;
}

/** A DataTransfer in the page holding these files. */
export function transferOf(page: Page, files: FileSpec[]): Promise<JSHandle<DataTransfer>> {
  return page.evaluateHandle((specs) => {
    const dt = new DataTransfer();
    for (const f of specs) {
      const bytes = f.base64 ? Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0)) : new Uint8Array(f.size ?? 0);
      dt.items.add(new File([bytes], f.name, { type: f.type }));
    }
    return dt;
  }, files);
}

/** Drags the files over the chat view (the overlay shows) and drops them. */
export async function dropFiles(page: Page, files: FileSpec[], onOverlay?: () => Promise<void>): Promise<void> {
  const dataTransfer = await transferOf(page, files);
  const target = page.locator('.chat-main');
  await target.dispatchEvent('dragenter', { dataTransfer });
  await target.dispatchEvent('dragover', { dataTransfer });
  await onOverlay?.();
  await target.dispatchEvent('drop', { dataTransfer });
}

/** Pastes the files into the message text area as a clipboard would. */
export async function pasteFiles(page: Page, files: FileSpec[]): Promise<void> {
  const dataTransfer = await transferOf(page, files);
  await page.locator('.message-input').evaluate((el, dt) => {
    el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, dataTransfer);
}

/** The files the service has stored. */
export function storedUploads(service: RunningService): string[] {
  try {
    return readdirSync(path.join(service.dataDir, 'uploads'));
  } catch {
    return [];
  }
}
