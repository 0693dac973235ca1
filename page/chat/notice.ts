// A short note telling the user that an action did not happen, shown over the timeline for a while.
import type { ChatStore } from './store';

export const NOTICE_MS = 4000;
export const NOT_CONNECTED = 'Not connected';

export function showNotice(store: ChatStore, text: string): void {
  store.internal.cancelNotice?.();
  store.actionNotice.value = text;
  store.internal.cancelNotice = store.env.setTimeout(() => {
    store.internal.cancelNotice = null;
    store.actionNotice.value = '';
  }, NOTICE_MS);
}

export function notSent(store: ChatStore, why: string, what: string): void {
  showNotice(store, `${why}: ${what} was not sent`);
}

/** Whether a command can reach the service now; `sent` is what the client said about the frame. */
export function wentOut(store: ChatStore, sent: boolean | void): boolean {
  return store.connectionStatus.value === 'connected' && sent !== false;
}
