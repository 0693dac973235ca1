import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCredentials, KEY_APIKEY, KEY_USER } from './credentials';
import type { HostBridge } from './host';

type Call = [string, Record<string, unknown>];

/** A credential store behind a bridge; each command can be made to fail. */
function fakeBridge(opts: { secret?: string | null; fail?: string[] } = {}) {
  let secret = opts.secret ?? null;
  const calls: Call[] = [];
  const bridge: HostBridge = {
    async invoke(command, args) {
      calls.push([command, args]);
      if (opts.fail?.includes(command)) throw new Error(`${command} refused`);
      if (command === 'get_secret') return secret;
      if (command === 'set_secret') secret = String(args.value);
      if (command === 'delete_secret') secret = null;
      return null;
    },
  };
  return { bridge, calls, stored: () => secret };
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => errors.mockRestore());

const userWithKey = JSON.stringify({ user_id: 'u1', name: 'Ann', api_key: 'old' });
const userClean = JSON.stringify({ user_id: 'u1', name: 'Ann' });

describe('in the desktop shell, loading the key', () => {
  it.each([
    {
      name: 'uses the key found in the credential store',
      secret: 'k1',
      local: null,
      user: null,
      key: 'k1',
      localAfter: null,
      userAfter: null,
      commands: ['get_secret'],
    },
    {
      name: 'drops a copy in the clear when the credential store has the key',
      secret: 'k1',
      local: 'old',
      user: userWithKey,
      key: 'k1',
      localAfter: null,
      userAfter: userClean,
      commands: ['get_secret'],
    },
    {
      name: 'moves a key left in local storage into the credential store',
      secret: null,
      local: 'old',
      user: userWithKey,
      key: 'old',
      localAfter: null,
      userAfter: userClean,
      commands: ['get_secret', 'set_secret'],
    },
    {
      name: 'keeps the left-over key where it was when the move fails',
      secret: null,
      local: 'old',
      user: userWithKey,
      fail: ['set_secret'],
      key: 'old',
      localAfter: 'old',
      userAfter: userWithKey,
      commands: ['get_secret', 'set_secret'],
    },
    {
      name: 'treats a failed read as no stored key and moves nothing',
      secret: 'k1',
      local: 'old',
      user: userWithKey,
      fail: ['get_secret'],
      key: '',
      localAfter: 'old',
      userAfter: userWithKey,
      commands: ['get_secret'],
    },
    {
      name: 'finds nothing when nothing is stored anywhere',
      secret: null,
      local: null,
      user: userClean,
      key: '',
      localAfter: null,
      userAfter: userClean,
      commands: ['get_secret'],
    },
    {
      name: 'leaves a stored user that is no JSON untouched',
      secret: null,
      local: 'old',
      user: '{not json',
      key: 'old',
      localAfter: null,
      userAfter: '{not json',
      commands: ['get_secret', 'set_secret'],
    },
  ])('$name', async (c) => {
    const fake = fakeBridge({ secret: c.secret, fail: c.fail });
    if (c.local !== null) localStorage.setItem(KEY_APIKEY, c.local);
    if (c.user !== null) localStorage.setItem(KEY_USER, c.user);
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: fake.bridge });

    expect(creds.initialKey()).toBe('');
    await expect(creds.loadKey()).resolves.toBe(c.key);
    expect(localStorage.getItem(KEY_APIKEY)).toBe(c.localAfter);
    expect(localStorage.getItem(KEY_USER)).toBe(c.userAfter);
    expect(fake.calls.map(([cmd]) => cmd)).toEqual(c.commands);
    for (const [, args] of fake.calls) expect(args.name).toBe(KEY_APIKEY);
  });

  it('counts a missing bridge as no stored key', async () => {
    localStorage.setItem(KEY_APIKEY, 'old');
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: null });
    await expect(creds.loadKey()).resolves.toBe('');
    expect(localStorage.getItem(KEY_APIKEY)).toBe('old');
  });
});

describe('in the desktop shell, saving and removing', () => {
  it('stores the key only in the credential store', async () => {
    const fake = fakeBridge();
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: fake.bridge });
    await creds.saveKey('k2');
    expect(fake.stored()).toBe('k2');
    expect(localStorage.getItem(KEY_APIKEY)).toBeNull();
  });

  it.each([
    ['saveKey', 'set_secret'],
    ['removeKey', 'delete_secret'],
  ] as const)('%s survives a failing %s and never falls back to local storage', async (method, command) => {
    const fake = fakeBridge({ secret: 'k1', fail: [command] });
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: fake.bridge });
    await expect(creds[method]('k2')).resolves.toBeUndefined();
    expect(localStorage.getItem(KEY_APIKEY)).toBeNull();
    expect(fake.stored()).toBe('k1');
    expect(errors).toHaveBeenCalledOnce();
    expect(String(errors.mock.calls[0])).not.toContain('k2');
  });

  it('after a logout whose delete failed, the next login view finds no key until one is saved', async () => {
    const fake = fakeBridge({ secret: 'k1', fail: ['delete_secret'] });
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: fake.bridge });
    await creds.removeKey();
    expect(fake.stored()).toBe('k1');
    await expect(creds.loadKey()).resolves.toBe('');
    await creds.saveKey('k2');
    await expect(creds.loadKey()).resolves.toBe('k2');
  });

  it('removes the key from the credential store and any copy in local storage', async () => {
    const fake = fakeBridge({ secret: 'k1' });
    localStorage.setItem(KEY_APIKEY, 'old');
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge: fake.bridge });
    await creds.removeKey();
    expect(fake.stored()).toBeNull();
    expect(localStorage.getItem(KEY_APIKEY)).toBeNull();
  });

  it('issues one command at a time, in the order asked', async () => {
    const log: string[] = [];
    let release = () => {};
    const bridge: HostBridge = {
      invoke(command) {
        log.push(`start ${command}`);
        if (command === 'set_secret') {
          return new Promise((resolve) => {
            release = () => {
              log.push('end set_secret');
              resolve(null);
            };
          });
        }
        log.push(`end ${command}`);
        return Promise.resolve(null);
      },
    };
    const creds = createCredentials({ storage: localStorage, inDesktopShell: true, bridge });
    const saved = creds.saveKey('k');
    const removed = creds.removeKey();
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(['start set_secret']);
    release();
    await Promise.all([saved, removed]);
    expect(log).toEqual(['start set_secret', 'end set_secret', 'start delete_secret', 'end delete_secret']);
  });
});

describe('in a browser', () => {
  it('keeps the key in local storage and never calls a bridge', async () => {
    const fake = fakeBridge({ secret: 'from-bridge' });
    const creds = createCredentials({ storage: localStorage, inDesktopShell: false, bridge: fake.bridge });
    expect(creds.initialKey()).toBe('');
    await creds.saveKey('k3');
    expect(localStorage.getItem(KEY_APIKEY)).toBe('k3');
    expect(creds.initialKey()).toBe('k3');
    await expect(creds.loadKey()).resolves.toBe('k3');
    localStorage.setItem(KEY_USER, userWithKey);
    await creds.removeKey();
    expect(localStorage.getItem(KEY_APIKEY)).toBeNull();
    expect(localStorage.getItem(KEY_USER)).toBe(userWithKey);
    expect(fake.calls).toEqual([]);
  });
});
