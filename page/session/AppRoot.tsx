// FIXME: placeholder until the session and login views land.
export function AppRoot() {
  return <div class="app-placeholder">tindrel</div>;
}
