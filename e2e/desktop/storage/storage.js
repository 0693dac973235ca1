/* global fetch, localStorage */
// A test page at the application's origin: it applies the test's plan to local storage
// (what an earlier installation left behind) and reports what local storage holds.
const server = 'http://127.0.0.1:@TINDREL_ENDPOINT_PORT@';
const plan = await (await fetch(`${server}/plan`)).json();
for (const [key, value] of Object.entries(plan.set ?? {})) localStorage.setItem(key, value);
for (const key of plan.remove ?? []) localStorage.removeItem(key);
const snapshot = {};
for (let i = 0; i < localStorage.length; i++) {
  const key = localStorage.key(i);
  snapshot[key] = localStorage.getItem(key);
}
await fetch(`${server}/report`, { method: 'POST', mode: 'no-cors', body: JSON.stringify(snapshot) });
