import { useEffect, useRef, useState } from 'preact/hooks';
import { telegramAuth, type FetchLike } from '../wire/api';
import { credentialsForPage, KEY_SERVER, KEY_USER, type Credentials } from './credentials';
import { defaultServerFor } from './host';
import { useLifetime } from '../app/lifetime';
import { afterPaint } from '../tools/lazy';
import {
  initialServer,
  LOGIN_BUSY_MS,
  shouldAutoLogin,
  TELEGRAM_TIMEOUT_MS,
  TELEGRAM_TIMEOUT_TEXT,
  telegramOutcome,
  type TelegramOutcome,
} from './session-logic';
import '../styles/login.css';

export interface LoginViewProps {
  onLogin: (serverUrl: string, apiKey: string) => void;
  /** The authentication failure to show; a change to it replaces whatever the view shows. */
  error: string;
  credentials?: Credentials;
  /** The Telegram login's request; the page's own fetch unless given. */
  fetch?: FetchLike;
}

type Tab = 'telegram' | 'apikey';

export const TELEGRAM_BOT: string = 'reg_tindrel';
export const SOURCE_URL = 'https://github.com/tindrel/tindrel';
export const SITE_URL = 'https://tindrel.app';
export const SITE_NAME = 'tindrel.app';
export const VERSION_TEXT = 'v0.2.0';
export const TELEGRAM_UNAVAILABLE_TEXT = 'Telegram login is unavailable right now.';
/** How long the widget's script may take before the tab stops waiting for it. */
export const WIDGET_LOAD_MS = 10_000;

declare global {
  interface Window {
    onTelegramAuth?: (user: unknown) => void;
  }
}

export function LoginView({ onLogin, error, credentials = credentialsForPage(), fetch }: LoginViewProps) {
  const scope = useLifetime();
  const inDesktopShell = credentials.inDesktopShell;
  const [defaultServer] = useState(() => defaultServerFor(inDesktopShell));
  const [server, setServer] = useState(() =>
    initialServer(inDesktopShell, localStorage.getItem(KEY_SERVER), defaultServer),
  );
  const [apiKey, setApiKey] = useState(() => credentials.initialKey());
  const [loading, setLoading] = useState(false);
  const [activeTab, setActiveTab] = useState<Tab>('telegram');
  // Offline, blocked, or no bot to log in with: the tab says so instead of showing nothing.
  const [widgetUnavailable, setWidgetUnavailable] = useState(TELEGRAM_BOT === '');
  const [shownError, setShownError] = useState(error);
  const widget = useRef<HTMLDivElement>(null);
  const stopBusyTimer = useRef<() => void>(() => {});

  // The Telegram widget calls back long after the render that installed it.
  const latest = useRef({ server, defaultServer, onLogin });
  latest.current = { server, defaultServer, onLogin };

  const busyForAWhile = () => {
    stopBusyTimer.current();
    setLoading(true);
    stopBusyTimer.current = scope.setTimeout(() => setLoading(false), LOGIN_BUSY_MS);
  };

  // An authentication failure from the session replaces the shown text and ends the wait.
  useEffect(() => {
    setShownError(error);
    if (error !== '') setLoading(false);
  }, [error]);

  // Automatic login with a stored key.
  useEffect(() => {
    void credentials.loadKey().then(
      scope.guard((key: string) => {
        if (key === '') return;
        setApiKey(key);
        const { server: at, onLogin: login } = latest.current;
        if (!shouldAutoLogin(at, key)) return;
        busyForAWhile();
        login(at, key);
      }),
    );
    // Runs once per view: a fresh view is what starts afresh.
  }, []);

  // The Telegram widget, whenever its container is shown.
  useEffect(() => {
    const container = widget.current;
    if (activeTab !== 'telegram' || container === null || widgetUnavailable) return;
    const onTelegramAuth = scope.guard((user: unknown) => void telegramLogin(user));
    window.onTelegramAuth = onTelegramAuth;
    container.replaceChildren();
    let stopWaiting = () => {};
    const append = () => {
      const script = document.createElement('script');
      script.async = true;
      script.src = `https://${__TELEGRAM_WIDGET_HOST__}/js/telegram-widget.js?22`;
      script.setAttribute('data-telegram-login', TELEGRAM_BOT);
      script.setAttribute('data-size', 'large');
      script.setAttribute('data-onauth', 'onTelegramAuth(user)');
      script.setAttribute('data-request-access', 'write');
      const unavailable = scope.guard(() => setWidgetUnavailable(true));
      stopWaiting = scope.setTimeout(unavailable, WIDGET_LOAD_MS);
      script.addEventListener('load', stopWaiting);
      script.addEventListener('error', () => {
        stopWaiting();
        unavailable();
      });
      container.appendChild(script);
    };
    // The other host's script is asked for only once the view has been painted, so a slow or
    // missing network never holds the first paint.
    const stopPaintWait = afterPaint(append);
    return () => {
      stopPaintWait();
      stopWaiting();
      if (window.onTelegramAuth === onTelegramAuth) delete window.onTelegramAuth;
    };
  }, [activeTab, widgetUnavailable]);

  const telegramLogin = async (user: unknown) => {
    setLoading(true);
    setShownError('');
    const { server: field, defaultServer: fallback } = latest.current;
    const base = field.trim() || fallback;
    const abort = new AbortController();
    const stopTimer = scope.setTimeout(() => abort.abort(), TELEGRAM_TIMEOUT_MS);
    let outcome: TelegramOutcome;
    try {
      outcome = telegramOutcome(await telegramAuth(base, user, fetch, abort.signal));
    } catch (failure) {
      outcome = abort.signal.aborted
        ? { kind: 'error', text: TELEGRAM_TIMEOUT_TEXT }
        : telegramOutcome(null, failure);
    }
    stopTimer();
    if (scope.disposed) return;
    if (outcome.kind === 'error') {
      setShownError(outcome.text);
      setLoading(false);
      return;
    }
    localStorage.setItem(KEY_SERVER, base);
    await credentials.saveKey(outcome.apiKey);
    localStorage.setItem(KEY_USER, JSON.stringify(outcome.user));
    if (scope.disposed) return;
    latest.current.onLogin(base, outcome.apiKey);
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    const key = apiKey.trim();
    if (key === '' || loading) return;
    busyForAWhile();
    localStorage.setItem(KEY_SERVER, server);
    await credentials.saveKey(key);
    if (scope.disposed) return;
    latest.current.onLogin(server, key);
  };

  const tab = (id: Tab, label: string) => (
    <button type="button" class={activeTab === id ? 'tab active' : 'tab'} onClick={() => setActiveTab(id)}>
      {label}
    </button>
  );

  return (
    <div class="login-container">
      <div class="login-card">
        <div class="logo">
          <div class="logo-icon" aria-hidden="true">
            🤖
          </div>
          <h1>tindrel</h1>
          <p class="tagline">real-time messaging for bots &amp; humans</p>
        </div>

        <div class="tabs">
          {tab('telegram', 'Telegram Login')}
          {tab('apikey', 'API Key')}
        </div>

        {activeTab === 'telegram' ? (
          <div class="telegram-section">
            {widgetUnavailable ? (
              <>
                <p class="telegram-hint">{TELEGRAM_UNAVAILABLE_TEXT}</p>
                <button type="button" class="submit-btn" onClick={() => setActiveTab('apikey')}>
                  Log in with an API key
                </button>
              </>
            ) : (
              <>
                <p class="telegram-hint">Sign in with your Telegram account</p>
                <div class="telegram-widget" ref={widget} />
              </>
            )}
            {loading && <p class="loading-text">Authenticating...</p>}
          </div>
        ) : (
          <form class="login-form" onSubmit={submit}>
            {!inDesktopShell && (
              <div class="field">
                <label for="server">Server</label>
                <input
                  id="server"
                  type="url"
                  placeholder="https://chat.example.com"
                  value={server}
                  onInput={(e) => setServer(e.currentTarget.value)}
                />
              </div>
            )}
            <div class="field">
              <label for="apikey">API Key</label>
              <input
                id="apikey"
                type="password"
                autocomplete="off"
                placeholder="td_your_api_key"
                value={apiKey}
                onInput={(e) => setApiKey(e.currentTarget.value)}
              />
            </div>
            <button type="submit" class="submit-btn" disabled={loading || apiKey.trim() === ''}>
              {loading ? 'Connecting...' : 'Connect'}
            </button>
          </form>
        )}

        {shownError !== '' && <div class="error">{shownError}</div>}

        <div class="footer">
          <div class="footer-links">
            <a href={SOURCE_URL} target="_blank" rel="noopener noreferrer">
              GitHub
            </a>
            <span class="footer-dot">·</span>
            <a href={SITE_URL} target="_blank" rel="noopener noreferrer">
              {SITE_NAME}
            </a>
          </div>
          <div class="version">{VERSION_TEXT}</div>
        </div>
      </div>
    </div>
  );
}
