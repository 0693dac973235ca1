// The session's decisions that need no browser: which view shows, what an
// authentication failure or a Telegram answer means for the user, and when the
// login view logs in by itself.

import type { AuthErrBody } from '../wire/frame';
import type { ApiAnswer, TelegramAuthAnswer } from '../wire/api';
import { withoutApiKey } from './credentials';
import { isFilled, isText } from '../wire/values';

export const AUTH_PENDING_TEXT = '⏳ Your account is pending admin approval. Please wait.';
export const TELEGRAM_PENDING_TEXT =
  '⏳ Your account is pending admin approval. Please wait — you will be able to log in once approved.';
export const AUTH_FAILED_TEXT = 'Authentication failed';
export const TELEGRAM_FAILED_TEXT = 'Telegram auth failed';
/** A Telegram login whose answer has not come by then is given up, so the user can try again. */
export const TELEGRAM_TIMEOUT_MS = 15_000;
export const TELEGRAM_TIMEOUT_TEXT = 'The service did not answer the Telegram login within 15 s. Please try again.';
const NETWORK_ERROR_PREFIX = 'Network error: ';

/** How long a login shows its busy state when no answer comes. */
export const LOGIN_BUSY_MS = 5000;

export type ViewName = 'login' | 'chat' | 'admin';

export function viewFor(connected: boolean, adminOpen: boolean): ViewName {
  if (!connected) return 'login';
  return adminOpen ? 'admin' : 'chat';
}

export interface AuthFailure {
  /** What the login view shows. */
  error: string;
  /** The stored key goes: it cannot work until an admin approves the account. */
  forgetKey: boolean;
}

export function authFailure(body: AuthErrBody | undefined): AuthFailure {
  const message = isText(body?.message) ? body.message : AUTH_FAILED_TEXT;
  if (message.includes('pending')) return { error: AUTH_PENDING_TEXT, forgetKey: true };
  return { error: message, forgetKey: false };
}

/** A stored key together with a server logs in without the user. */
export function shouldAutoLogin(server: string, apiKey: string): boolean {
  return server !== '' && apiKey !== '';
}

/** The server field at start: the shell always uses its endpoint; a browser prefers what was stored. */
export function initialServer(inDesktopShell: boolean, stored: string | null, defaultServer: string): string {
  if (inDesktopShell) return defaultServer;
  return stored || defaultServer;
}

export type TelegramOutcome =
  | { kind: 'error'; text: string }
  | { kind: 'login'; apiKey: string; user: Record<string, unknown> };

/** What a login shows when no answer came: the network error and its reason. */
export function networkErrorText(failure: unknown): string {
  return NETWORK_ERROR_PREFIX + (failure instanceof Error ? failure.message : String(failure));
}

/** What a Telegram login's answer leads to; `failure` is set when the request or its JSON failed. */
export function telegramOutcome(answer: ApiAnswer<TelegramAuthAnswer> | null, failure?: unknown): TelegramOutcome {
  if (answer === null) return { kind: 'error', text: networkErrorText(failure) };
  if (!answer.ok) return { kind: 'error', text: answer.error || TELEGRAM_FAILED_TEXT };
  if (answer.data.pending === true) return { kind: 'error', text: TELEGRAM_PENDING_TEXT };
  const apiKey = answer.data.api_key;
  // A success without a key cannot log in; saying so beats connecting with nothing.
  if (!isFilled(apiKey)) return { kind: 'error', text: TELEGRAM_FAILED_TEXT };
  return { kind: 'login', apiKey, user: withoutApiKey(answer.data) };
}
