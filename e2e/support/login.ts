// Helpers shared by the login journeys: a page that reaches nothing but the local service,
// a stand-in for the Telegram Login Widget, and a look into the page's local storage.
import { createHash, createHmac } from 'node:crypto';
import type { Page } from '@playwright/test';

/** The widget script's path, on whatever host the build names. */
const WIDGET_SCRIPT = /\/js\/telegram-widget\.js\?22$/;

/**
 * Keeps the page to the local service: the Telegram widget script is answered by the test
 * (by `widgetScript`, or an empty script), every other outside request is refused.
 */
export async function keepToService(page: Page, serviceUrl: string, widgetScript = ''): Promise<void> {
  const own = new URL(serviceUrl).origin;
  await page.route(
    (url) => url.origin !== own,
    (route) => {
      if (WIDGET_SCRIPT.test(route.request().url())) {
        return route.fulfill({ contentType: 'text/javascript', body: widgetScript });
      }
      return route.abort();
    },
  );
}

export interface TelegramUser {
  id: number;
  first_name: string;
  username?: string;
  auth_date: number;
  hash: string;
}

/**
 * A widget user object signed for a service started with `--telegram-bot-token token`:
 * HMAC-SHA-256 over the sorted "key=value" lines, keyed by the SHA-256 of the token.
 */
export function signedTelegramUser(token: string, fields: Omit<TelegramUser, 'hash' | 'auth_date'>): TelegramUser {
  const data: Record<string, string | number> = { ...fields, auth_date: Math.floor(Date.now() / 1000) };
  const check = Object.keys(data)
    .sort()
    .map((k) => `${k}=${data[k]}`)
    .join('\n');
  const secret = createHash('sha256').update(token).digest();
  const hash = createHmac('sha256', secret).update(check).digest('hex');
  return { ...(data as Omit<TelegramUser, 'hash'>), hash };
}

/**
 * A stand-in for the widget: it draws a "Log in with Telegram" button next to its own script
 * element and, when pressed, runs the script's data-onauth expression with `user`, the way
 * the widget does once someone has signed in.
 */
export function fakeWidgetScript(user: TelegramUser): string {
  return `(() => {
    const script = document.currentScript;
    const user = ${JSON.stringify(user)};
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'fake-telegram-login';
    button.textContent = 'Log in with Telegram';
    button.onclick = () => new Function('user', script.getAttribute('data-onauth'))(user);
    script.after(button);
  })();`;
}

/** The session's stored keys as the page sees them. */
export function storedKeys(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const out: Record<string, string> = {};
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i)!;
      out[key] = localStorage.getItem(key)!;
    }
    return out;
  });
}

/**
 * Records what local storage held each time the page opened a WebSocket, so a journey can
 * tell what was stored before connecting. Read it with `storageAtConnect`.
 */
export async function recordStorageAtConnect(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const Native = window.WebSocket;
    const seen: Record<string, string | null>[] = [];
    (window as unknown as { __storageAtConnect: typeof seen }).__storageAtConnect = seen;
    window.WebSocket = class extends Native {
      constructor(url: string | URL, protocols?: string | string[]) {
        seen.push({
          td_server: localStorage.getItem('td_server'),
          td_apikey: localStorage.getItem('td_apikey'),
          td_user: localStorage.getItem('td_user'),
        });
        super(url, protocols);
      }
    };
  });
}

export function storageAtConnect(page: Page): Promise<Record<string, string | null>[]> {
  return page.evaluate(() => (window as unknown as { __storageAtConnect: Record<string, string | null>[] }).__storageAtConnect);
}
