import { describe, expect, it } from 'vitest';
import {
  AUTH_PENDING_TEXT,
  authFailure,
  initialServer,
  shouldAutoLogin,
  TELEGRAM_PENDING_TEXT,
  telegramOutcome,
  viewFor,
} from './session-logic';

describe('which view is shown', () => {
  it.each([
    [false, false, 'login'],
    [false, true, 'login'],
    [true, false, 'chat'],
    [true, true, 'admin'],
  ] as const)('connected %s, admin open %s: %s', (connected, adminOpen, view) => {
    expect(viewFor(connected, adminOpen)).toBe(view);
  });
});

describe('authentication failure', () => {
  it.each([
    ['a pending account', { message: 'account pending approval' }, AUTH_PENDING_TEXT, true],
    ['"pending" anywhere in the text', { message: 'still pending' }, AUTH_PENDING_TEXT, true],
    ['another reason', { message: 'invalid api key' }, 'invalid api key', false],
    ['"Pending" in another case is another reason', { message: 'Pending' }, 'Pending', false],
    ['no message', {}, 'Authentication failed', false],
    ['a message that is no text', { message: 42 }, 'Authentication failed', false],
    ['no body at all', undefined, 'Authentication failed', false],
  ])('%s', (_name, body, error, forgetKey) => {
    expect(authFailure(body as never)).toEqual({ error, forgetKey });
  });
});

describe('automatic login', () => {
  it.each([
    ['http://h', 'k', true],
    ['http://h', '', false],
    ['', 'k', false],
    ['', '', false],
  ])('server %j, key %j: %s', (server, key, expected) => {
    expect(shouldAutoLogin(server, key)).toBe(expected);
  });
});

describe('server field at start', () => {
  it.each([
    ['browser, nothing stored', false, null, 'http://own'],
    ['browser, a stored server', false, 'http://stored', 'http://stored'],
    ['browser, an empty stored server', false, '', 'http://own'],
    ['desktop ignores a stored server', true, 'http://stored', 'http://own'],
  ])('%s', (_name, desktop, stored, expected) => {
    expect(initialServer(desktop, stored, 'http://own')).toBe(expected);
  });
});

describe('Telegram answer', () => {
  const ok = (data: Record<string, unknown>) => ({ ok: true, status: 200, data });
  const failed = (error?: string) => ({ ok: false, status: 401, data: {}, error });

  it.each([
    ['failure with an error text', failed('bad hash'), { kind: 'error', text: 'bad hash' }],
    ['failure without an error text', failed(), { kind: 'error', text: 'Telegram auth failed' }],
    ['pending account', ok({ pending: true }), { kind: 'error', text: TELEGRAM_PENDING_TEXT }],
    ['success without a key', ok({ user_id: 'u' }), { kind: 'error', text: 'Telegram auth failed' }],
    [
      'success',
      ok({ api_key: 'k9', user_id: 'u', pending: false }),
      { kind: 'login', apiKey: 'k9', user: { user_id: 'u', pending: false } },
    ],
  ])('%s', (_name, answer, outcome) => {
    expect(telegramOutcome(answer)).toEqual(outcome);
  });

  it.each([
    ['a refused request', new TypeError('Failed to fetch'), 'Network error: Failed to fetch'],
    ['an answer that is no JSON', new SyntaxError('Unexpected token <'), 'Network error: Unexpected token <'],
  ])('%s', (_name, failure, text) => {
    expect(telegramOutcome(null, failure)).toEqual({ kind: 'error', text });
  });
});
