// Starts the real local service for a journey: a free port, a fresh data folder, the demo
// seed, and the built page. The process prints its accounts and address on machine-readable
// lines, which is how the fixture learns the keys.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test as base } from '@playwright/test';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export interface DemoAccount {
  name: string;
  key: string;
  id: string;
  admin: boolean;
  /** Awaits approval; only seeded with --require-approval (Dave, after the others). */
  pending: boolean;
}

export interface RunningService {
  /** Base address, e.g. http://127.0.0.1:41234 (no trailing slash). */
  url: string;
  port: number;
  dataDir: string;
  /** Alice (admin), Bob and Carol, in that order; with --require-approval also Dave, pending. */
  accounts: DemoAccount[];
  /** Ends the process; the data folder stays for restart(). */
  stop(): Promise<void>;
  /** Ends the process if it runs, then starts it again on the same port and data folder. */
  restart(): Promise<void>;
  /** Sends the process a signal: SIGSTOP holds it with its connections open, SIGKILL ends it at once. */
  signal(name: NodeJS.Signals): void;
  /** stop() and remove the data folder. */
  dispose(): Promise<void>;
  /** Everything the process wrote so far, for failure messages. */
  output(): string;
}

export interface ServiceOptions {
  /** Extra command-line options, e.g. ['--require-approval', '--telegram-bot-token', 'T']. */
  args?: string[];
  /** Seed the demo people and history (default true). */
  seed?: boolean;
}

function account(line: string): DemoAccount {
  const parsed = JSON.parse(line) as DemoAccount;
  return { name: parsed.name, key: parsed.key, id: parsed.id, admin: parsed.admin, pending: parsed.pending === true };
}

interface Started {
  child: ChildProcess;
  port: number;
  accounts: DemoAccount[];
}

function launch(args: string[], log: string[]): Promise<Started> {
  const bin = process.env.TINDREL_SERVICE_BIN || path.join(repo, 'build', 'service', 'tindrel-service');
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    const accounts: DemoAccount[] = [];
    let pending = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`service did not start within 20 s:\n${log.join('')}`));
    }, 20_000);
    child.stdout?.setEncoding('utf8');
    child.stderr?.setEncoding('utf8');
    child.stderr?.on('data', (chunk: string) => log.push(chunk));
    child.stdout?.on('data', (chunk: string) => {
      log.push(chunk);
      pending += chunk;
      let nl: number;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl).trim();
        pending = pending.slice(nl + 1);
        if (line.startsWith('TINDREL_ACCOUNT ')) accounts.push(account(line.slice(16)));
        if (line.startsWith('TINDREL_LISTENING ')) {
          clearTimeout(timer);
          const port = Number(new URL(line.slice(18)).port);
          resolve({ child, port, accounts });
        }
      }
    });
    child.on('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}:\n${log.join('')}`));
    });
  });
}

function end(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', () => resolve());
    child.kill('SIGTERM');
  });
}

export async function startService(options: ServiceOptions = {}): Promise<RunningService> {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'tindrel-service-'));
  const dist = process.env.TINDREL_DIST_DIR || path.join(repo, 'dist');
  const base = ['--data', dataDir, '--dist', dist, ...(options.seed === false ? [] : ['--seed-demo'])];
  const log: string[] = [];
  const first = await launch(['--port', '0', ...base, ...(options.args ?? [])], log);
  let child: ChildProcess | undefined = first.child;
  const port = first.port;
  const service: RunningService = {
    url: `http://127.0.0.1:${port}`,
    port,
    dataDir,
    accounts: first.accounts,
    async stop() {
      await end(child);
      child = undefined;
    },
    async restart() {
      await end(child);
      child = (await launch(['--port', String(port), ...base, ...(options.args ?? [])], log)).child;
    },
    signal(name) {
      child?.kill(name);
    },
    async dispose() {
      await end(child);
      child = undefined;
      rmSync(dataDir, { recursive: true, force: true });
    },
    output: () => log.join(''),
  };
  return service;
}

/** A Playwright test whose `service` fixture is a fresh seeded service per test. */
export const test = base.extend<{ service: RunningService }>({
  // eslint-disable-next-line no-empty-pattern
  service: async ({}, use) => {
    const service = await startService();
    await use(service);
    await service.dispose();
  },
});

export { expect } from '@playwright/test';
