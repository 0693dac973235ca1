import { detectDesktopShell, hostBridge, type HostBridge } from './host';
import { isFilled } from '../wire/values';

/** Local storage keys of the session. */
export const KEY_SERVER = 'td_server';
export const KEY_APIKEY = 'td_apikey';
export const KEY_USER = 'td_user';

/**
 * Where the session's API key lives. A browser keeps it in local storage; the
 * desktop shell keeps it in the operating system's credential store and the
 * page reaches it only through the shell's bridge. None of the methods throws:
 * a store that fails degrades to "no stored key" or to a key held in memory.
 */
export interface Credentials {
  readonly inDesktopShell: boolean;
  /** The key available without waiting: local storage in a browser, nothing in the shell. */
  initialKey(): string;
  /** The stored key, or "" when none; in the shell, also moves a key an earlier installation left in local storage. */
  loadKey(): Promise<string>;
  saveKey(key: string): Promise<void>;
  removeKey(): Promise<void>;
}

export interface CredentialEnv {
  storage: Storage;
  inDesktopShell: boolean;
  bridge: HostBridge | null;
}

export function createCredentials(env: CredentialEnv): Credentials {
  return env.inDesktopShell ? shellCredentials(env.storage, env.bridge) : browserCredentials(env.storage);
}

let pageCredentials: Credentials | null = null;

/** The credentials of this page, decided once from where it runs. */
export function credentialsForPage(): Credentials {
  pageCredentials ??= createCredentials({
    storage: window.localStorage,
    inDesktopShell: detectDesktopShell(),
    bridge: hostBridge(),
  });
  return pageCredentials;
}

function browserCredentials(storage: Storage): Credentials {
  const read = () => storage.getItem(KEY_APIKEY) ?? '';
  return {
    inDesktopShell: false,
    initialKey: read,
    loadKey: async () => read(),
    saveKey: async (key) => storage.setItem(KEY_APIKEY, key),
    removeKey: async () => storage.removeItem(KEY_APIKEY),
  };
}

function shellCredentials(storage: Storage, bridge: HostBridge | null): Credentials {
  // One command at a time for the one name, in the order asked: a logout right
  // after a login must delete what the login wrote, not race it.
  let queue: Promise<unknown> = Promise.resolve();
  // Set by a logout, cleared by the next login: a key the store failed to delete must not log
  // the next login view straight back in.
  let loggedOut = false;
  const call = (command: string, args: Record<string, unknown>): Promise<unknown> => {
    const run = () => {
      if (!bridge) return Promise.reject(new Error('credential bridge unavailable'));
      return bridge.invoke(command, args);
    };
    const result = queue.then(run, run);
    queue = result.catch(() => undefined);
    return result;
  };

  const loadKey = async (): Promise<string> => {
    if (loggedOut) return '';
    let found: unknown;
    try {
      found = await call('get_secret', { name: KEY_APIKEY });
    } catch (err) {
      console.error('[credentials] reading the stored key failed:', errorMessage(err));
      return '';
    }
    if (isFilled(found)) {
      // The credential store is authoritative; a copy in the clear has no business staying.
      dropClearCopies(storage);
      return found;
    }
    const leftOver = storage.getItem(KEY_APIKEY);
    if (!leftOver) return '';
    try {
      await call('set_secret', { name: KEY_APIKEY, value: leftOver });
    } catch (err) {
      // Keep it where it was so the move is tried again at the next start.
      console.error('[credentials] moving the stored key failed:', errorMessage(err));
      return leftOver;
    }
    dropClearCopies(storage);
    return leftOver;
  };

  return {
    inDesktopShell: true,
    initialKey: () => '',
    loadKey,
    saveKey: async (key) => {
      loggedOut = false;
      try {
        await call('set_secret', { name: KEY_APIKEY, value: key });
      } catch (err) {
        // The session goes on with the key in memory; it is never written to local storage instead.
        console.error('[credentials] storing the key failed:', errorMessage(err));
      }
    },
    removeKey: async () => {
      // A key whose move failed may still sit in local storage; it goes too.
      storage.removeItem(KEY_APIKEY);
      loggedOut = true;
      try {
        await call('delete_secret', { name: KEY_APIKEY });
      } catch (err) {
        console.error('[credentials] deleting the stored key failed:', errorMessage(err));
      }
    },
  };
}

/** Removes the key kept in the clear and rewrites a stored Telegram answer that still carries it, leaving everything else as it was. */
function dropClearCopies(storage: Storage): void {
  storage.removeItem(KEY_APIKEY);
  const text = storage.getItem(KEY_USER);
  if (!text) return;
  let user: unknown;
  try {
    user = JSON.parse(text);
  } catch {
    return;
  }
  if (user === null || typeof user !== 'object' || Array.isArray(user) || !('api_key' in user)) return;
  storage.setItem(KEY_USER, JSON.stringify(withoutApiKey(user as Record<string, unknown>)));
}

export function withoutApiKey(answer: Record<string, unknown>): Record<string, unknown> {
  const rest = { ...answer };
  delete rest.api_key;
  return rest;
}

function errorMessage(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
