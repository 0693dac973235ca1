// The desktop shell against the floor program showing the same page, both logged in to the
// local service with the demo seed, on one virtual display inside a private session whose
// keyring holds the shell's key (see bench/run-desktop). Per run, shell and floor in turn:
// - launch -> chat painted (the channel's first page of messages on screen);
// - memory: PSS summed over the program and every process it started (the web processes),
//   5 s after the chat is painted; for the shell also after 10,000 more messages have arrived;
// - idle CPU of the same processes over a quiet stretch with the chat open.
// Runs alternate the order of the two sides; each figure is the median over runs, ratios the
// median of the per-run ratios.
import { spawn, execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import process from 'node:process';
import { createInterface } from 'node:readline';
import WebSocket from 'ws';
import { decodeFrame, encodeFrame, Opcode } from '../../page/wire/frame';
import { startService } from '../../e2e/support/service';

const [shellBin, floorBin, paintBin, dist, port] = process.argv.slice(2);
const RUNS = Number(process.env.DESKTOP_BENCH_RUNS ?? 3);
const IDLE_S = Number(process.env.DESKTOP_IDLE_SECONDS ?? 60);
const ARRIVALS = Number(process.env.DESKTOP_BENCH_ARRIVALS ?? 10_000);
const SETTLE_MS = 5000;
/** Seconds in a row the processes must stay quiet before the settle time starts. */
const QUIET_SECONDS = 3;
const TICKS = 100; // clock ticks a second (USER_HZ)

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// ---- processes ---------------------------------------------------------------------------

function statFields(pid: number): string[] | null {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and brackets; the fields start after its last ')'.
    return text.slice(text.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}

/** The process and all its descendants. */
function tree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    const pid = Number(name);
    if (!Number.isInteger(pid)) continue;
    const fields = statFields(pid);
    if (!fields) continue;
    const parent = Number(fields[1]);
    children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  const out: number[] = [];
  const walk = (pid: number) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

/** PSS in bytes, summed over the tree. */
function pss(root: number): number {
  let kb = 0;
  for (const pid of tree(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      kb += Number(m?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb * 1024;
}

/** CPU seconds used so far, summed over the tree (user and system). */
function cpu(root: number): number {
  let ticks = 0;
  for (const pid of tree(root)) {
    const f = statFields(pid);
    if (f) ticks += Number(f[11]) + Number(f[12]);
  }
  return ticks / TICKS;
}

/**
 * Waits until the tree has used less than a tenth of a core in each of three seconds in a row,
 * then the settle time. The web process takes the arrivals in some seconds after the service has
 * sent them, so a single quiet second right after the sending can come before that work starts.
 */
async function quiet(root: number): Promise<void> {
  let last = cpu(root);
  let calm = 0;
  for (let i = 0; i < 600 && calm < QUIET_SECONDS; i++) {
    await sleep(1000);
    const now = cpu(root);
    calm = now - last < 0.1 ? calm + 1 : 0;
    last = now;
  }
  await sleep(SETTLE_MS);
}

interface Held {
  paintMs: number;
  pid: number;
  end: () => Promise<void>;
}

/** Starts a program through the paint probe and keeps it running once the chat is painted. */
async function launch(program: string[]): Promise<Held> {
  const probe = spawn(paintBin, ['--chat', '--hold', '120000', ...program], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise<void>((resolve) => probe.once('exit', () => resolve()));
  const lines = createInterface({ input: probe.stdout! })[Symbol.asyncIterator]();
  const first = await lines.next();
  const second = await lines.next();
  if (first.done || second.done) throw new Error(`${program[0]}: the chat was not painted`);
  return {
    paintMs: Number(first.value),
    pid: Number(second.value),
    end: async () => {
      probe.stdin!.end();
      await exited;
    },
  };
}

// ---- the service's side ------------------------------------------------------------------

/** Sends `count` messages into the channel as the given account, waiting for their echoes. */
async function sendMessages(url: string, key: string, channel: string, count: number): Promise<void> {
  const ws = new WebSocket(url.replace(/^http/, 'ws') + '/ws');
  ws.binaryType = 'nodebuffer';
  const frames: { op: number; body: unknown }[] = [];
  let wake = () => {};
  ws.on('message', (data: Buffer) => {
    const f = decodeFrame(data);
    if (f) frames.push({ op: f.opcode, body: f.body });
    wake();
  });
  const next = async (op: number) => {
    for (;;) {
      const i = frames.findIndex((f) => f.op === op);
      if (i >= 0) return frames.splice(i, 1)[0];
      await new Promise<void>((r) => (wake = r));
    }
  };
  await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
  ws.send(encodeFrame(Opcode.AUTH, { method: 'apikey', key }));
  await next(Opcode.AUTH_OK);
  const WINDOW = 64;
  let echoed = 0;
  for (let i = 0; i < count; i++) {
    ws.send(encodeFrame(Opcode.MSG_SEND, { request_id: `b${i}`, channel_id: channel, content: `Arrival ${i + 1} of the bench, a line of ordinary length`, reply_to: 0 }));
    while (i + 1 - echoed > WINDOW) {
      await next(Opcode.MSG_RECV);
      echoed++;
    }
  }
  while (echoed < count) {
    await next(Opcode.MSG_RECV);
    echoed++;
  }
  ws.close();
}

// ---- the runs ----------------------------------------------------------------------------

interface Side {
  paintMs: number[];
  pss: number[];
  idleCpu: number[];
}

const service = await startService({ args: ['--port', port, '--account-rate', '0', '--connection-rate', '0', '--allow-origin', '*'] });
try {
  const [alice, , carol] = service.accounts;
  execFileSync('secret-tool', ['store', '--label=td_apikey', 'xdg:schema', 'cloud.tindrel.desktop', 'name', 'td_apikey'], { input: carol.key });
  const sides = {
    shell: [shellBin],
    floor: [floorBin, dist, service.url, carol.key],
  };
  const shell: Side = { paintMs: [], pss: [], idleCpu: [] };
  const floor: Side = { paintMs: [], pss: [], idleCpu: [] };
  const grown: number[] = [];

  // Warm the file caches of both sides.
  for (const program of Object.values(sides)) await (await launch(program)).end();

  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 === 0 ? (['shell', 'floor'] as const) : (['floor', 'shell'] as const);
    for (const name of order) {
      const held = await launch(sides[name]);
      const side = name === 'shell' ? shell : floor;
      side.paintMs.push(held.paintMs);
      await sleep(SETTLE_MS);
      side.pss.push(pss(held.pid));
      const before = cpu(held.pid);
      await sleep(IDLE_S * 1000);
      side.idleCpu.push(cpu(held.pid) - before);
      if (name === 'shell' && ARRIVALS > 0) {
        await sendMessages(service.url, alice.key, 'general', ARRIVALS);
        await quiet(held.pid);
        grown.push(pss(held.pid));
      }
      await held.end();
    }
  }

  const mb = (b: number) => `${(b / 1048576).toFixed(1)} MB`;
  const pairs = (f: (i: number) => number) => median(shell.paintMs.map((_, i) => f(i)));
  const verdict = (ok: boolean) => (ok ? 'target met' : 'target missed');
  console.log(`desktop shell against the floor program showing the same page, logged in; median of ${RUNS} interleaved runs`);
  const paint = pairs((i) => shell.paintMs[i] / floor.paintMs[i]);
  console.log(
    `  launch -> chat painted (key in the keyring): shell ${median(shell.paintMs)} ms, floor ${median(floor.paintMs)} ms; ratio ${paint.toFixed(2)}x (no target)`,
  );
  const mem = pairs((i) => shell.pss[i] / floor.pss[i]);
  console.log(
    `  memory 5 s after the chat painted: shell ${mb(median(shell.pss))}, floor ${mb(median(floor.pss))} (PSS over the program and its web processes); ratio ${mem.toFixed(2)}x (target <= 1.10x): ${verdict(mem <= 1.1)}`,
  );
  if (grown.length > 0) {
    const growth = median(grown.map((g, i) => g / shell.pss[i]));
    console.log(
      `  memory after ${ARRIVALS} messages arrived: shell ${mb(median(grown))}; ${growth.toFixed(2)}x its first figure (target <= 1.25x): ${verdict(growth <= 1.25)}`,
    );
  }
  const idle = median(shell.idleCpu) / Math.max(median(floor.idleCpu), 0.01);
  console.log(
    `  idle CPU over ${IDLE_S} s with the chat open: shell ${median(shell.idleCpu).toFixed(2)} s, floor ${median(floor.idleCpu).toFixed(2)} s; ratio ${idle.toFixed(2)}x (target <= 1.5x): ${verdict(idle <= 1.5)}`,
  );
} finally {
  await service.dispose();
}
