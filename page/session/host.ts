/**
 * What the page knows about the desktop shell around it.
 *
 * The shell serves the page from its own asset host and injects a call bridge
 * for the few host commands the page may use. It does not inject the general
 * host global, so desktop detection rests on the asset host in the origin.
 */

/** Host name of the shell's asset origin (tindrel://tindrel.localhost or http://tindrel.localhost). */
export const ASSET_HOST = 'tindrel.localhost';

/** Name of the general host global; the shell leaves it out, but a page that finds it is in the shell. */
export const HOST_GLOBAL = '__TINDREL__';

/** Name of the call bridge object the shell injects into the top frame. */
export const BRIDGE_GLOBAL = '__tindrelHost';

/** The shell's page-to-host call bridge: resolves with the command's result, rejects with its error text. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

type HostWindow = Pick<Window, 'location'> & Record<string, unknown>;

/** True when the general host global exists (it drives the chat layout's desktop modifier). */
export function hasHostGlobal(win: Window = window): boolean {
  return (win as unknown as HostWindow)[HOST_GLOBAL] != null;
}

/** True when the page runs inside the desktop shell. */
export function detectDesktopShell(win: Window = window): boolean {
  if (hasHostGlobal(win)) return true;
  const { origin, host } = win.location;
  // Custom schemes may report an opaque "null" origin; the host still names the asset host.
  return origin.includes(ASSET_HOST) || host.includes(ASSET_HOST);
}

/** The call bridge when the shell injected one into this frame, else null. */
export function hostBridge(win: Window = window): HostBridge | null {
  const bridge = (win as unknown as HostWindow)[BRIDGE_GLOBAL] as Partial<HostBridge> | undefined;
  return bridge && typeof bridge.invoke === 'function' ? (bridge as HostBridge) : null;
}

/** Where the page talks to the service: the public endpoint in the shell, its own origin otherwise. */
export function defaultServerFor(inDesktopShell: boolean, win: Window = window): string {
  return inDesktopShell ? __API_ENDPOINT__ : win.location.origin;
}
