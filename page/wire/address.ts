// The realtime address of a server, apart from the client: the page's root works it out while
// the client's chunk may still be on its way.

/**
 * The realtime address of a server URL: a leading "http" becomes "ws" (so "https" gives "wss"),
 * then "/ws" is appended. The URL is not normalised, so a trailing "/" gives "//ws". An empty
 * server URL means the page's own origin.
 */
export function wsAddress(serverUrl: string): string {
  const base = serverUrl === '' ? (globalThis.location?.origin ?? '') : serverUrl;
  return base.replace(/^http/, 'ws') + '/ws';
}
