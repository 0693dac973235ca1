import { describe, expect, it } from 'vitest';
import { BRIDGE_GLOBAL, HOST_GLOBAL, defaultServerFor, detectDesktopShell, hasHostGlobal, hostBridge } from './host';

function fakeWindow(href: string, globals: Record<string, unknown> = {}): Window {
  const url = new URL(href);
  return { location: { origin: url.origin, host: url.host }, ...globals } as unknown as Window;
}

describe('desktop detection', () => {
  it.each([
    ['the shell on Linux', 'tindrel://tindrel.localhost/index.html', {}, true],
    ['the shell on Windows', 'http://tindrel.localhost/index.html', {}, true],
    ['a page served by the service', 'http://127.0.0.1:8787/', {}, false],
    ['a look-alike host', 'https://tindrel.example.com/', {}, false],
    ['any origin with the host global', 'http://127.0.0.1:8787/', { [HOST_GLOBAL]: {} }, true],
  ])('%s', (_name, href, globals, expected) => {
    expect(detectDesktopShell(fakeWindow(href, globals))).toBe(expected);
  });

  it('finds the host global only when present', () => {
    expect(hasHostGlobal(fakeWindow('http://tindrel.localhost/'))).toBe(false);
    expect(hasHostGlobal(fakeWindow('http://x/', { [HOST_GLOBAL]: {} }))).toBe(true);
  });

  it.each([
    ['no bridge', {}, false],
    ['a bridge without invoke', { [BRIDGE_GLOBAL]: {} }, false],
    ['a bridge', { [BRIDGE_GLOBAL]: { invoke: () => Promise.resolve(null) } }, true],
  ])('call bridge: %s', (_name, globals, found) => {
    expect(hostBridge(fakeWindow('http://tindrel.localhost/', globals)) !== null).toBe(found);
  });

  it('takes the public endpoint in the shell and the own origin elsewhere', () => {
    const win = fakeWindow('http://127.0.0.1:9999/index.html');
    expect(defaultServerFor(false, win)).toBe('http://127.0.0.1:9999');
    expect(defaultServerFor(true, win)).toBe(__API_ENDPOINT__);
  });
});
