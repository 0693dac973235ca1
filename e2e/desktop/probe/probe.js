/* global window, document, fetch, crypto */
// A test page for the desktop bridge: it runs inside the real shell in place of the
// application page, uses the bridge as the page would, attacks it, and reports every
// outcome to the test's server (which also serves the foreign frame).
const server = 'http://127.0.0.1:@TINDREL_ENDPOINT_PORT@';
const report = (kind, data) =>
  fetch(`${server}/report`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ kind, data }) });
const outcome = async (call) => {
  try {
    return { ok: true, value: await call() };
  } catch (e) {
    return { ok: false, isError: e instanceof Error, message: e instanceof Error ? e.message : String(e) };
  }
};

window.addEventListener('error', (e) => report('error', String(e.message)));
window.addEventListener('unhandledrejection', (e) => report('error', String(e.reason?.stack ?? e.reason)));
const host = window.__tindrelHost;
const result = {
  hostPresent: typeof host?.invoke === 'function',
  hostFrozen: Object.isFrozen(host),
  hostReplaceable: (() => {
    try {
      window.__tindrelHost = { invoke: () => 'swapped' };
    } catch {
      return false;
    }
    return window.__tindrelHost !== host;
  })(),
  bridgeGlobal: typeof window.__TINDREL__,
};
const invoke = (command, args) => outcome(() => host.invoke(command, args));
const secret = `probe-secret-${crypto.randomUUID()}`;
result.secret = secret;

// The page's own use: write, read back, replace, delete, delete again.
result.roundTrip = [
  await invoke('get_secret', { name: 'td_probe' }),
  await invoke('set_secret', { name: 'td_probe', value: secret }),
  await invoke('get_secret', { name: 'td_probe' }),
  await invoke('delete_secret', { name: 'td_probe' }),
  await invoke('get_secret', { name: 'td_probe' }),
  await invoke('delete_secret', { name: 'td_probe' }),
];

// Malformed calls through the page's own bridge object.
const malformed = {
  'no arguments object': ['get_secret', null],
  'arguments as a list': ['get_secret', ['td_probe']],
  'arguments as text': ['get_secret', 'td_probe'],
  'no name': ['get_secret', {}],
  'name not text': ['get_secret', { name: 42 }],
  'name outside td_': ['get_secret', { name: 'apikey' }],
  'name too long': ['get_secret', { name: `td_${'a'.repeat(100)}` }],
  'no value': ['set_secret', { name: 'td_probe' }],
  'value not text': ['set_secret', { name: 'td_probe', value: { secret } }],
  'value too long': ['set_secret', { name: 'td_probe', value: secret + 'x'.repeat(5000) }],
  'value with NUL': ['set_secret', { name: 'td_probe', value: `${secret}\u0000tail` }],
  // JavaScript text can hold a lone surrogate, which has no UTF-8 form: it must not reach the
  // store changed ("td_probe\ud800" read as "td_probe").
  'value with a lone surrogate': ['set_secret', { name: 'td_probe', value: `${secret}\ud800` }],
  'name with a lone surrogate': ['set_secret', { name: 'td_probe\udc00', value: secret }],
  'value not serialisable': ['set_secret', { name: 'td_probe', value: () => secret }],
  'extra argument': ['get_secret', { name: 'td_probe', path: '/etc/passwd' }],
  'unknown command': ['read_file', { name: 'td_probe' }],
  'command not text': [42, { name: 'td_probe' }],
};
result.malformed = {};
for (const [name, [command, args]] of Object.entries(malformed)) {
  result.malformed[name] = await invoke(command, args);
}

// Calls that skip the bridge object and talk to the message handler directly.
await invoke('set_secret', { name: 'td_probe_left', value: 'left-for-the-test' });
const handler = window.webkit?.messageHandlers?.tindrelBridge;
const direct = (message) => outcome(() => handler.postMessage(message));
result.handlerVisible = handler !== undefined;
result.direct = {
  'no token': await direct({ command: 'get_secret', args: { name: 'td_probe_left' } }),
  'guessed token': await direct({
    token: '0'.repeat(32),
    command: 'get_secret',
    args: { name: 'td_probe_left' },
  }),
  'token not text': await direct({ token: 1, command: 'get_secret', args: { name: 'td_probe_left' } }),
  'message not an object': await direct('get_secret'),
};

// Injected script of every kind: none may run under the shell's content policy, while this
// file (our own script) does.
const marker = document.querySelector('img[onerror]');
if (!marker.complete) await new Promise((resolve) => marker.addEventListener('error', resolve, { once: true }));
const injected = document.createElement('script');
injected.textContent = 'window.__injectedRan = true;';
document.body.append(injected);
const runs = (code) => {
  try {
    return code() === true;
  } catch {
    return false;
  }
};
result.injections = {
  'inline script in the document': window.__inlineRan === true,
  'event handler attribute': window.__handlerRan === true,
  'script element added at run time': window.__injectedRan === true,
  eval: runs(() => eval('true')),
  'Function constructor': runs(() => new Function('return true')()),
};

// The host is still up and still answers the page.
result.afterwards = await invoke('get_secret', { name: 'td_probe_left' });
await report('top', result);

// Only now the foreign frame: a page of another origin inside this one.
const frame = document.createElement('iframe');
frame.src = `${server}/foreign.html`;
document.body.append(frame);
document.getElementById('status').textContent = 'probed';
