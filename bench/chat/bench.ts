// A burst of realtime messages into the open channel of the real page, in Chromium, against a
// stand-in service (Playwright answers the page's WebSocket and requests). Figures:
// - the longest main-thread task while 50 messages a second arrive (DESIGN: none over 50 ms);
// - the longest main-thread task and the longest frame gap during a burst of 2,000 messages;
// - main-thread time per message with 5,000 messages loaded against 50 loaded (the peer);
// - DOM nodes with 5,000 loaded against 50.
// Rounds alternate the two sides (A/B, B/A); each figure is the median over rounds.
import { chromium, type Browser, type WebSocketRoute } from '@playwright/test';
import { encode } from '@msgpack/msgpack';
import path from 'node:path';
import process from 'node:process';

const ROUNDS = Number(process.env.CHAT_BENCH_ROUNDS ?? 3);
const BURST = Number(process.env.CHAT_BENCH_BURST ?? 2000);
const STEADY = 200;
const STEADY_RATE = 50;
const SMALL = 50;
const LARGE = 5000;
const ORIGIN = 'http://bench.test';
const dist = path.resolve(process.argv[2] ?? 'dist');

const AUTH = 0x01;
const AUTH_OK = 0x02;
const MSG_RECV = 0x11;
const CHAN_LIST = 0x23;
const CHAN_LIST_RES = 0x24;

const frame = (op: number, body: Record<string, unknown>) => Buffer.concat([Buffer.from([op]), Buffer.from(encode(body))]);

const TEXTS = [
  'Deploy is done — the new build is live on staging.',
  'Can someone review **the migration** before lunch? https://example.invalid/pr/4821',
  'I will watch error rates for the next hour 👀',
  'Use `make test` before pushing, please',
  'Agreed, let us ship it on Thursday',
];
const PEOPLE = [
  ['u_ann', 'Ann Example'],
  ['u_bo', 'Bo Sample'],
  ['u_cy', 'Cy Placeholder'],
];
const START = 1_765_700_000;

function record(seq: number): Record<string, unknown> {
  const [id, name] = PEOPLE[seq % PEOPLE.length];
  return { seq, channel_id: 'bench', sender_id: id, sender_name: name, content: TEXTS[seq % TEXTS.length], timestamp: START + seq * 37 };
}

interface Sample {
  /** Longest main-thread task while 50 messages a second arrive. */
  steadyTaskMs: number;
  longestTaskMs: number;
  longestFrameGapMs: number;
  taskMsPerMessage: number;
  nodes: number;
}

async function run(browser: Browser, loaded: number): Promise<Sample> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => {
    localStorage.setItem('td_server', 'http://bench.test');
    localStorage.setItem('td_apikey', 'bench-key');
  });
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    if (/^\/api\/v1\/channels\/[^/]+\/messages$/.test(url.pathname)) {
      const messages = Array.from({ length: loaded }, (_, i) => record(i + 1)).reverse();
      return route.fulfill({ json: { messages, has_more: false } });
    }
    if (url.pathname.startsWith('/api/')) return route.fulfill({ json: {} });
    return route.fulfill({ path: path.join(dist, url.pathname === '/' ? 'index.html' : url.pathname) });
  });
  let socket: WebSocketRoute | null = null;
  await context.routeWebSocket(`ws://bench.test/ws`, (ws) => {
    socket = ws;
    ws.onMessage((data) => {
      const op = typeof data === 'string' ? -1 : data[0];
      if (op === AUTH) ws.send(frame(AUTH_OK, { session_id: 's', user_id: 'u_me', user_name: 'Me', id: 'u_me', name: 'Me' }));
      if (op === CHAN_LIST) ws.send(frame(CHAN_LIST_RES, { channels: [{ id: 'bench', name: 'bench', type: 'public' }] }));
    });
  });

  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction((n) => document.querySelectorAll('.messages .message').length >= n, loaded, { timeout: 60_000, polling: 100 });
  await page.waitForTimeout(300);
  const metric = async (name: string) =>
    ((await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name)?.value ?? 0) as number;
  const nodes = await metric('Nodes');

  const ws = socket as WebSocketRoute | null;
  if (!ws) throw new Error('the page opened no realtime connection');

  // One message first, outside the figures: the first beep opens the audio output, a one-off
  // that takes seconds on a machine without a sound server.
  let seq = loaded;
  ws.send(frame(MSG_RECV, record(++seq)));
  await page.waitForFunction((n) => document.querySelectorAll('.messages .message').length >= n, seq, { timeout: 60_000, polling: 100 });
  await page.waitForTimeout(300);

  // Steady traffic: 50 messages a second for four seconds.
  await page.evaluate(() => {
    const w = window as unknown as { __steady: number };
    w.__steady = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__steady = Math.max(w.__steady, e.duration);
    }).observe({ type: 'longtask' });
  });
  for (let i = 0; i < STEADY; i++) {
    ws.send(frame(MSG_RECV, record(++seq)));
    await new Promise((r) => setTimeout(r, 1000 / STEADY_RATE));
  }
  await page.waitForFunction((n) => document.querySelectorAll('.messages .message').length >= n, seq, { timeout: 60_000, polling: 200 });
  const steadyTaskMs = await page.evaluate(() => {
    const w = window as unknown as { __steady: number; __steadyDone?: boolean };
    w.__steadyDone = true;
    return w.__steady;
  });

  await page.evaluate(() => {
    const w = window as unknown as { __bench: { task: number; gap: number; on: boolean } };
    const b = (w.__bench = { task: 0, gap: 0, on: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) b.task = Math.max(b.task, e.duration);
    }).observe({ type: 'longtask' });
    let last = performance.now();
    const tick = (now: number) => {
      b.gap = Math.max(b.gap, now - last);
      last = now;
      if (b.on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const before = await metric('TaskDuration');
  const burstStart = seq;
  for (let i = 0; i < BURST; i++) ws.send(frame(MSG_RECV, record(++seq)));
  await page
    .waitForFunction((n) => document.querySelectorAll(".messages .message").length >= n, burstStart + BURST, { timeout: 120_000, polling: 200 })
    .catch(async (err) => {
      console.log("rows:", await page.evaluate(() => document.querySelectorAll(".messages .message").length));
      throw err;
    });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const after = await metric('TaskDuration');
  const seen = await page.evaluate(() => {
    const b = (window as unknown as { __bench: { task: number; gap: number; on: boolean } }).__bench;
    b.on = false;
    return { task: b.task, gap: b.gap };
  });
  await context.close();
  return { steadyTaskMs, longestTaskMs: seen.task, longestFrameGapMs: seen.gap, taskMsPerMessage: ((after - before) * 1000) / BURST, nodes };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x: number, d = 2) => x.toFixed(d);

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
});
const small: Sample[] = [];
const large: Sample[] = [];
try {
  for (let r = 0; r < ROUNDS; r++) {
    if (r % 2 === 0) {
      small.push(await run(browser, SMALL));
      large.push(await run(browser, LARGE));
    } else {
      large.push(await run(browser, LARGE));
      small.push(await run(browser, SMALL));
    }
  }
} finally {
  await browser.close();
}

const m = (xs: Sample[], k: keyof Sample) => median(xs.map((s) => s[k]));
console.log(`chat burst of ${BURST} messages, median of ${ROUNDS} rounds (A/B interleaved)`);
for (const [label, xs] of [[`${SMALL} loaded`, small], [`${LARGE} loaded`, large]] as const) {
  console.log(
    `  ${label.padEnd(12)} at ${STEADY_RATE}/s longest task ${fmt(m(xs, 'steadyTaskMs'), 0)} ms; burst: longest task ${fmt(m(xs, 'longestTaskMs'), 0)} ms, longest frame gap ${fmt(m(xs, 'longestFrameGapMs'), 0)} ms, ` +
      `main-thread ${fmt(m(xs, 'taskMsPerMessage'), 3)} ms/message, ${m(xs, 'nodes')} DOM nodes`,
  );
}
console.log(`  cost per message, ${LARGE} vs ${SMALL} loaded: ${fmt(m(large, 'taskMsPerMessage') / m(small, 'taskMsPerMessage'))}x`);
console.log(`  DOM nodes, ${LARGE} vs ${SMALL} loaded: ${fmt(m(large, 'nodes') / m(small, 'nodes'))}x (target for a windowed timeline: 1.5x)`);
console.log(`  longest main-thread task during the burst: ${fmt(m(large, 'longestTaskMs'), 0)} ms at ${LARGE} loaded (target: none over 50 ms)`);
