// The widget script is taken as loaded without fetching it.
// @vitest-environment-options {"settings":{"handleDisabledFileLoadingAsSuccess":true}}
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { LoginView, TELEGRAM_UNAVAILABLE_TEXT, WIDGET_LOAD_MS } from './LoginView';
import { createCredentials, type Credentials } from './credentials';
import type { HostBridge } from './host';
import { AUTH_PENDING_TEXT, TELEGRAM_PENDING_TEXT, TELEGRAM_TIMEOUT_MS, TELEGRAM_TIMEOUT_TEXT } from './session-logic';
import type { FetchLike } from '../wire/api';

let root: HTMLElement;
const browser = () => createCredentials({ storage: localStorage, inDesktopShell: false, bridge: null });
const q = <T extends Element>(sel: string) => root.querySelector<T>(sel);

async function mount(props: {
  onLogin?: (server: string, key: string) => void;
  error?: string;
  credentials?: Credentials;
  fetch?: FetchLike;
}) {
  const view = (error: string) => (
    <LoginView
      onLogin={props.onLogin ?? (() => {})}
      error={error}
      credentials={props.credentials ?? browser()}
      fetch={props.fetch}
    />
  );
  await act(async () => render(view(props.error ?? ''), root));
  return { setError: (e: string) => act(async () => render(view(e), root)) };
}

/** Lets pending requests, answers and the renders they cause finish. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

const signIn = async (user: unknown) => {
  await act(async () => window.onTelegramAuth!(user));
  await settle();
};

/** Lets a frame be painted and the task after it run. */
const afterPaint = () =>
  act(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 1)));
  });

const answer = (status: number, body: string) => Promise.resolve(new Response(body, { status }));

beforeEach(() => {
  localStorage.clear();
  root = document.createElement('div');
  document.body.appendChild(root);
});

afterEach(async () => {
  await act(async () => render(null, root));
  root.remove();
});

describe('Telegram widget', () => {
  it.each([
    ['src', 'https://telegram.org/js/telegram-widget.js?22'],
    ['data-telegram-login', 'reg_tindrel'],
    ['data-size', 'large'],
    ['data-onauth', 'onTelegramAuth(user)'],
    ['data-request-access', 'write'],
  ])('its script has %s %j', async (attribute, value) => {
    await mount({});
    await afterPaint();
    const script = q<HTMLScriptElement>('.telegram-widget script')!;
    expect(script.getAttribute(attribute)).toBe(value);
    expect(script.async).toBe(true);
  });

  it('puts onTelegramAuth on the page while shown, and takes it away with the view', async () => {
    await mount({});
    expect(typeof window.onTelegramAuth).toBe('function');
    await act(async () => render(null, root));
    expect(window.onTelegramAuth).toBeUndefined();
  });

  it('asks for the script only after the view is painted, and only while its tab is shown', async () => {
    await mount({});
    expect(q('.telegram-widget script')).toBeNull();
    const tabs = root.querySelectorAll<HTMLButtonElement>('.tab');
    await act(async () => tabs[1].click());
    await afterPaint();
    expect(document.querySelector('script[src*="telegram-widget"]')).toBeNull();
    await act(async () => tabs[0].click());
    await afterPaint();
    expect(root.querySelectorAll('.telegram-widget script')).toHaveLength(1);
    await act(async () => tabs[1].click());
    await act(async () => tabs[0].click());
    await afterPaint();
    expect(root.querySelectorAll('.telegram-widget script')).toHaveLength(1);
  });
});

describe('Telegram widget that cannot load', () => {
  it('says so and offers the API key form instead of an empty area', async () => {
    await mount({});
    await afterPaint();
    await act(async () => {
      q('.telegram-widget script')!.dispatchEvent(new Event('error'));
    });
    expect(q('.telegram-widget')).toBeNull();
    expect(q('.telegram-hint')!.textContent).toBe(TELEGRAM_UNAVAILABLE_TEXT);
    await act(async () => q<HTMLButtonElement>('.telegram-section .submit-btn')!.click());
    expect(q('#apikey')).not.toBeNull();
    expect(q('.tab.active')!.textContent).toBe('API Key');
  });

  it('keeps a widget whose script loaded, however long it then takes', async () => {
    await mount({});
    await afterPaint();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      // The script counts as loaded here (see the top of the file).
      await act(async () => {
        vi.advanceTimersByTime(WIDGET_LOAD_MS * 2);
      });
      expect(q('.telegram-widget script')).not.toBeNull();
      expect(q('.telegram-hint')!.textContent).not.toBe(TELEGRAM_UNAVAILABLE_TEXT);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('Telegram login', () => {
  const user = { id: 5, first_name: 'Tess', auth_date: 1700000000, hash: 'ab' };

  it.each([
    ['a refused request', () => Promise.reject(new TypeError('Failed to fetch')), 'Network error: Failed to fetch'],
    ['an answer that is no JSON', () => answer(200, '<html>'), /^Network error: ./],
    ['a failure with a text error', () => answer(401, '{"error":"Telegram data is not authentic"}'), 'Telegram data is not authentic'],
    ['a failure with an error map', () => answer(500, '{"error":{"message":"boom"}}'), 'boom'],
    ['a failure without error', () => answer(400, '{}'), 'Telegram auth failed'],
    ['a pending account', () => answer(200, '{"pending":true,"name":"Tess"}'), TELEGRAM_PENDING_TEXT],
  ])('%s shows its text, stops the wait and stores nothing', async (_name, reply, shown) => {
    const onLogin = vi.fn();
    await mount({ onLogin, fetch: reply });
    await signIn(user);
    const error = q('.error')?.textContent ?? '';
    if (typeof shown === 'string') expect(error).toBe(shown);
    else expect(error).toMatch(shown);
    expect(q('.loading-text')).toBeNull();
    expect(onLogin).not.toHaveBeenCalled();
    expect(localStorage.length).toBe(0);
  });

  it('posts the user unchanged, stores server, key and user, and only then logs in', async () => {
    localStorage.setItem('td_server', 'http://svc:9');
    const requests: [string, RequestInit | undefined][] = [];
    const fetch: FetchLike = (url, init) => {
      requests.push([url, init]);
      return answer(200, '{"api_key":"k7","user_id":"u7","name":"Tess","pending":false}');
    };
    const atLogin: (string | null)[][] = [];
    const onLogin = vi.fn(() => {
      atLogin.push(['td_server', 'td_apikey', 'td_user'].map((k) => localStorage.getItem(k)));
    });
    await mount({ onLogin, fetch });
    await signIn(user);

    expect(requests).toHaveLength(1);
    const [url, init] = requests[0];
    expect(url).toBe('http://svc:9/api/v1/auth/telegram');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init?.body))).toEqual(user);
    expect(onLogin).toHaveBeenCalledWith('http://svc:9', 'k7');
    expect(atLogin).toEqual([['http://svc:9', 'k7', '{"user_id":"u7","name":"Tess","pending":false}']]);
    expect(q('.loading-text')?.textContent).toBe('Authenticating...');
  });

  it('asks the server typed with spaces around it, without them', async () => {
    localStorage.setItem('td_server', ' http://svc:9  ');
    const urls: string[] = [];
    const fetch: FetchLike = (url) => {
      urls.push(url);
      return answer(200, '{"api_key":"k7","pending":false}');
    };
    const onLogin = vi.fn();
    await mount({ onLogin, fetch });
    await signIn(user);
    expect(urls).toEqual(['http://svc:9/api/v1/auth/telegram']);
    expect(onLogin).toHaveBeenCalledWith('http://svc:9', 'k7');
  });

  it('gives up a login that gets no answer within 15 s, and the next try works', async () => {
    vi.useFakeTimers();
    try {
      let calls = 0;
      const fetch: FetchLike = (_url, init) => {
        calls++;
        if (calls > 1) return answer(200, '{"api_key":"k2","pending":false}');
        return new Promise((_resolve, reject) =>
          init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        );
      };
      const onLogin = vi.fn();
      await mount({ onLogin, fetch });
      await act(async () => window.onTelegramAuth!(user));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(TELEGRAM_TIMEOUT_MS - 1);
      });
      expect(q('.loading-text')?.textContent).toBe('Authenticating...');
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1);
      });
      expect(q('.error')?.textContent).toBe(TELEGRAM_TIMEOUT_TEXT);
      expect(q('.loading-text')).toBeNull();
      await act(async () => window.onTelegramAuth!(user));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(10);
      });
      expect(onLogin).toHaveBeenCalledWith(expect.any(String), 'k2');
    } finally {
      vi.useRealTimers();
    }
  });

  it('lets the later of its own text and the session error win', async () => {
    const view = await mount({ fetch: () => answer(400, '{"error":"bad"}') });
    await signIn(user);
    expect(q('.error')?.textContent).toBe('bad');
    await view.setError(AUTH_PENDING_TEXT);
    expect(q('.error')?.textContent).toBe(AUTH_PENDING_TEXT);
    await signIn(user);
    expect(q('.error')?.textContent).toBe('bad');
  });
});

describe('inside the desktop shell', () => {
  function bridgeWith(secret: string | null): HostBridge {
    return { invoke: async (command) => (command === 'get_secret' ? secret : null) };
  }

  it('has no server field, ignores a stored server and logs in at the public endpoint', async () => {
    localStorage.setItem('td_server', 'http://elsewhere');
    const onLogin = vi.fn();
    const credentials = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: bridgeWith('k8') });
    await mount({ onLogin, credentials });
    await settle();
    expect(onLogin).toHaveBeenCalledWith(__API_ENDPOINT__, 'k8');
    await act(async () => root.querySelectorAll<HTMLButtonElement>('.tab')[1].click());
    expect(q('#server')).toBeNull();
    expect(q<HTMLInputElement>('#apikey')!.value).toBe('k8');
  });

  it('waits for the user when the credential store has no key', async () => {
    const onLogin = vi.fn();
    const credentials = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: bridgeWith(null) });
    await mount({ onLogin, credentials });
    await settle();
    expect(onLogin).not.toHaveBeenCalled();
    expect(q('.loading-text')).toBeNull();
  });
});

describe('layout', () => {
  it('shows the logo, tabs, footer links and version', async () => {
    await mount({});
    expect(q('.logo h1')?.textContent).toBe('tindrel');
    expect(q('.tagline')?.textContent).toBe('real-time messaging for bots & humans');
    expect([...root.querySelectorAll('.tab')].map((t) => t.textContent)).toEqual(['Telegram Login', 'API Key']);
    const links = [...root.querySelectorAll<HTMLAnchorElement>('.footer a')];
    expect(links.map((a) => [a.textContent, a.target])).toEqual([
      ['GitHub', '_blank'],
      ['tindrel.app', '_blank'],
    ]);
    expect(q('.footer')?.textContent).toContain('·');
    expect(q('.footer .version')?.textContent).toBe('v0.2.0');
  });

  it('masks the key field and turns its autocompletion off', async () => {
    await mount({});
    await act(async () => root.querySelectorAll<HTMLButtonElement>('.tab')[1].click());
    const key = q<HTMLInputElement>('#apikey')!;
    expect([key.type, key.getAttribute('autocomplete'), key.placeholder]).toEqual(['password', 'off', 'td_your_api_key']);
    expect(q<HTMLInputElement>('#server')!.type).toBe('url');
  });
});
