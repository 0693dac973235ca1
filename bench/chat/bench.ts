// The real page in Chromium with a channel of 50 and of 10,000 messages, against a stand-in
// service (Playwright answers the page's WebSocket and requests). Figures, each beside its target:
// - the longest main-thread task while 50 messages a second arrive, with 50 and 10,000 loaded;
// - key press -> next frame at the 98th percentile while that traffic arrives, against the same
//   page without traffic (measured in one page, quiet and busy phases alternating);
// - DOM nodes with 10,000 loaded against 50;
// - the JS heap each held message adds, after garbage collection.
// Rounds alternate the two sizes (A/B, B/A); each figure is the median over rounds.
import { chromium, type Browser, type CDPSession, type Page, type WebSocketRoute } from '@playwright/test';
import { encode } from '@msgpack/msgpack';
import path from 'node:path';
import process from 'node:process';

const ROUNDS = Number(process.env.CHAT_BENCH_ROUNDS ?? 3);
const KEYS = Number(process.env.CHAT_BENCH_KEYS ?? 300);
const RATE = 50;
const SMALL = 50;
const LARGE = Number(process.env.CHAT_BENCH_LARGE ?? 10_000);
const ORIGIN = 'http://bench.test';
const dist = path.resolve(process.argv[2] ?? 'dist');

const AUTH = 0x01;
const AUTH_OK = 0x02;
const MSG_RECV = 0x11;
const CHAN_LIST = 0x23;
const CHAN_LIST_RES = 0x24;

const frame = (op: number, body: Record<string, unknown>) => Buffer.concat([Buffer.from([op]), Buffer.from(encode(body))]);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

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
  /** Longest main-thread task while 50 messages a second arrive; 0 when none went over 50 ms. */
  busyTaskMs: number;
  keyQuietMs: number;
  keyBusyMs: number;
  nodes: number;
  heapBytes: number;
}

const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
/** How far above the end the view opened, when it did not open at the end. */
const openedShort: number[] = [];
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Arrivals are counted as the page's socket receives them, since rows away from the view are not drawn.
async function framesIn(page: Page, count: number): Promise<void> {
  await page.waitForFunction((n) => (window as unknown as { __frames: number }).__frames >= n, count, { timeout: 120_000, polling: 50 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function heapAfterGc(cdp: CDPSession): Promise<number> {
  for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

// Key presses into the composer, one at a time; each gives the time from the key's event to the
// frame after it, taken in the page.
async function keyPresses(page: Page, count: number): Promise<number[]> {
  await page.evaluate(() => ((window as unknown as { __keys: number[] }).__keys = []));
  for (let i = 0; i < count; i++) {
    await page.keyboard.press('a');
    await sleep(15 + (i % 4) * 5);
  }
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  const keys = await page.evaluate(() => (window as unknown as { __keys: number[] }).__keys);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  return keys;
}

async function run(browser: Browser, loaded: number): Promise<Sample> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => {
    localStorage.setItem('td_server', 'http://bench.test');
    localStorage.setItem('td_apikey', 'bench-key');
    const frames = window as unknown as { __frames: number };
    frames.__frames = 0;
    // Playwright puts its own socket in place when it answers the page's connection, which
    // may happen after this script: whichever class is installed gets the counter.
    const counting = (Socket: typeof WebSocket) =>
      class extends Socket {
        override set onmessage(fn: ((ev: MessageEvent) => void) | null) {
          super.onmessage = fn
            ? (ev: MessageEvent) => {
                frames.__frames++;
                fn.call(this, ev);
              }
            : null;
        }
        override get onmessage() {
          return super.onmessage;
        }
      };
    let installed = counting(window.WebSocket);
    Object.defineProperty(window, 'WebSocket', {
      configurable: true,
      get: () => installed,
      set: (v: typeof WebSocket) => (installed = counting(v)),
    });
    // Key press -> the frame after it: the event's own time stamp to a task queued from the next
    // animation frame, which runs once that frame has been produced.
    const w = window as unknown as { __keys: number[] };
    w.__keys = [];
    document.addEventListener(
      'keydown',
      (e) => {
        const t0 = e.timeStamp;
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => w.__keys.push(performance.now() - t0);
          channel.port2.postMessage(0);
        });
      },
      true,
    );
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
  await page.waitForSelector('.messages .message', { timeout: 120_000 });
  await sleep(500);
  // The figures are about a reader at the end of the channel, where arrivals are drawn.
  const short = await page.locator('.messages').evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
  if (short > 1) openedShort.push(short);
  const ws = socket as WebSocketRoute | null;
  if (!ws) throw new Error('the page opened no realtime connection');

  const heapBytes = await heapAfterGc(cdp);
  const nodes = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'Nodes')?.value ?? 0;

  // One message first, outside the figures: the first beep opens the audio output, a one-off
  // that takes seconds on a machine without a sound server.
  let seq = loaded;
  let sent = await page.evaluate(() => (window as unknown as { __frames: number }).__frames);
  ws.send(frame(MSG_RECV, record(++seq)));
  await framesIn(page, ++sent);
  await sleep(300);

  await page.locator('.message-input').focus();
  await page.evaluate(() => {
    const w = window as unknown as { __longest: number; __long: number };
    w.__longest = 0;
    w.__long = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (!(window as unknown as { __busy?: boolean }).__busy) continue;
        w.__longest = Math.max(w.__longest, e.duration);
        w.__long++;
      }
    }).observe({ type: 'longtask' });
  });

  // Quiet and busy phases alternate; the busy ones have 50 messages a second arriving.
  const quiet: number[] = [];
  const busy: number[] = [];
  const half = Math.ceil(KEYS / 2);
  for (let phase = 0; phase < 4; phase++) {
    if (phase % 2 === 0) {
      quiet.push(...(await keyPresses(page, half)));
      continue;
    }
    await page.evaluate(() => ((window as unknown as { __busy: boolean }).__busy = true));
    let on = true;
    const traffic = (async () => {
      const t0 = performance.now();
      for (let i = 0; on; i++) {
        ws.send(frame(MSG_RECV, record(++seq)));
        sent++;
        await sleep(Math.max(0, t0 + ((i + 1) * 1000) / RATE - performance.now()));
      }
    })();
    busy.push(...(await keyPresses(page, half)));
    on = false;
    await traffic;
    await framesIn(page, sent);
    await page.evaluate(() => ((window as unknown as { __busy: boolean }).__busy = false));
  }
  const busyTaskMs = await page.evaluate(() => (window as unknown as { __longest: number }).__longest);
  await context.close();
  return { busyTaskMs, keyQuietMs: percentile(quiet, 98), keyBusyMs: percentile(busy, 98), nodes, heapBytes };
}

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

const verdict = (ok: boolean) => (ok ? 'target met' : 'target missed');
const m = (xs: Sample[], k: keyof Sample) => median(xs.map((s) => s[k]));
const pairs = (f: (s: Sample, l: Sample) => number) => median(small.map((s, i) => f(s, large[i])));
const perRun = (xs: Sample[]) => median(xs.map((s) => s.keyBusyMs / s.keyQuietMs));

console.log(`chat page, ${SMALL} and ${LARGE} messages loaded; median of ${ROUNDS} rounds, A/B interleaved`);
const line = (text: string, ok: boolean) => {
  console.log(`  ${text}: ${verdict(ok)}`);
};
for (const [n, xs] of [
  [SMALL, small],
  [LARGE, large],
] as const) {
  const task = m(xs, 'busyTaskMs');
  line(
    `${n} loaded, ${RATE} messages/s arriving: longest main-thread task ${task === 0 ? 'none over 50 ms' : `${task.toFixed(0)} ms`} (target: none over 50 ms)`,
    task === 0,
  );
}
for (const [n, xs] of [
  [SMALL, small],
  [LARGE, large],
] as const) {
  const r = perRun(xs);
  line(
    `${n} loaded, key press -> next frame p98: ${m(xs, 'keyBusyMs').toFixed(1)} ms with traffic, ${m(xs, 'keyQuietMs').toFixed(1)} ms without; ratio ${r.toFixed(2)}x (target <= 1.5x)`,
    r <= 1.5,
  );
}
const nodes = pairs((s, l) => l.nodes / s.nodes);
line(`DOM nodes: ${m(large, 'nodes')} with ${LARGE} loaded, ${m(small, 'nodes')} with ${SMALL}; ratio ${nodes.toFixed(2)}x (target <= 1.5x)`, nodes <= 1.5);
const perMessage = pairs((s, l) => (l.heapBytes - s.heapBytes) / (LARGE - SMALL));
line(
  `JS heap after GC: ${(m(large, 'heapBytes') / 1e6).toFixed(2)} MB with ${LARGE}, ${(m(small, 'heapBytes') / 1e6).toFixed(2)} MB with ${SMALL}; ${perMessage.toFixed(0)} B per held message (target <= 1024 B)`,
  perMessage <= 1024,
);
if (openedShort.length > 0) {
  console.log(`  note: in ${openedShort.length} of ${ROUNDS * 2} runs the channel opened ${median(openedShort).toFixed(0)} px above its end and stayed there, so arrivals were not drawn`);
}
