import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build, type Rolldown } from 'vite';
import { afterAll, describe, expect, it } from 'vitest';
import { mangleInternals } from './vite.mangle';

// A two-chunk page whose store has fields that may be renamed and fields that must keep their names.
const files = {
  'index.html': '<script type="module" src="./main.ts"></script>',
  'store.ts': `
    export function state() {
      return { composerText: 1, scrolledUp: false, hidden: 2, lookedUp: 3, panel: 4, viewLogged: 5, thisArg: 6, limit: 7 };
    }
    export interface Internals { pendingDm: number | null; reactions: number }
  `,
  'wire.ts': `
    export interface Reply { reactions: number[] }
  `,
  'main.ts': `
    import { state } from './store';
    import { view } from './view';
    const s: Record<string, unknown> & ReturnType<typeof state> = state();
    const inner = { pendingDm: 5, reactions: 6 };
    const reply = JSON.parse('{}') as import('./wire').Reply;
    console.log(s.panel, s.thisArg, s.composerText, s.scrolledUp, s.hidden, s[['looked', 'Up'].join('')], s['lookedUp'], inner.pendingDm, inner.reactions, reply.reactions);
    console.log('[view] viewLogged:', view().scrolledFar, s.viewLogged);
    if (s.limit > 9) throw new RangeError(\`over the limit (\${s.limit})\`);
    void import('./panel').then((m) => m.show(s));
  `,
  'view.tsx': `
    /** @jsxRuntime classic */
    /** @jsx h */
    const h = (...parts: unknown[]) => parts;
    export interface ViewState { scrolledFar: boolean }
    export function view(): ViewState & { el: unknown } { return { scrolledFar: true, el: <b /> }; }
  `,
  'panel.ts': `
    import type { state } from './store';
    export function show(s: ReturnType<typeof state>) { console.log(s.composerText, s.hidden); }
  `,
};

describe('renaming internal members in the built page', () => {
  const root = mkdtempSync(join(tmpdir(), 'mangle-'));
  afterAll(() => rmSync(root, { recursive: true, force: true }));

  it('renames store fields alike in every chunk and keeps names that a browser API, a quoted text or a wire record also uses', async () => {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
    const out = (await build({
      root,
      logLevel: 'silent',
      configFile: false,
      build: { write: false, minify: false, modulePreload: false },
      plugins: [
        mangleInternals(
          [
            { file: './store.ts', declarations: ['state', 'Internals'] },
            { file: './view.tsx', declarations: ['ViewState'] },
          ],
          { keep: [{ file: './wire.ts', declarations: ['*'] }] },
        ),
      ],
    })) as Rolldown.RolldownOutput;
    const chunks = out.output.filter((o): o is Rolldown.OutputChunk => o.type === 'chunk');
    expect(chunks).toHaveLength(2);
    const all = chunks.map((c) => c.code).join('\n');

    for (const gone of ['composerText', 'scrolledUp', 'pendingDm', 'scrolledFar']) expect(all).not.toContain(gone);
    // A parameter's name in the browser's typings (`forEach(callbackfn, thisArg)`) is no browser name.
    expect(all).not.toMatch(/\.thisArg\b|thisArg: 6/);
    // A module's path in an import, a text for the console and an error's message are not lookups by name.
    expect(all).not.toMatch(/\.panel\b|panel: 4|\.viewLogged\b|viewLogged: 5|\.limit\b|limit: 7/);
    // The field both chunks read has the same new name in each.
    const renamed = /(\$\w+): 1/.exec(chunks[0].code)?.[1];
    expect(renamed).toBeDefined();
    const panel = chunks.find((c) => c.fileName.includes('panel'));
    expect(panel?.code).toContain(`.${renamed}, `);
    // `hidden` is a browser name, `lookedUp` is looked up by a quoted name.
    expect(panel?.code).toContain('.hidden');
    expect(all).toMatch(/lookedUp: 3/);
    // `reactions` is a field of a wire record as well as of the store's internals.
    expect(all).toContain('reply.reactions');
  });
});
