import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { minifySync, parseSync } from 'rolldown/utils';
import type { Plugin } from 'vite';

// Shorter names for the page's own internal fields in the built page.
//
// The chat store's signals and internals are read all over the chat view
// (`store.composerText.value`, `store.internal.pendingDm`), and a minifier keeps property names
// as written: such names were ≈ 8 KB of the page's scripts. This plugin renames the members of a
// few declarations that never leave the page, the same way in every chunk.
//
// What is named here must never cross the wire or reach storage, nor share a name with a wire
// field: only signals, functions, local flags and a view's own bookkeeping are. On top of that a
// member keeps its name when the name also occurs
// - in a browser or language API (the DOM and ES typings of TypeScript): `hidden`, `width`, ...;
// - anywhere in a bundled library, or as the export name of any module;
// - inside a string or template text of the page's own code, where a lookup by name would miss
//   the new name (a module's path in an import, a text handed straight to the console and the
//   message of an error thrown where it is made are not such strings).
// The new names start with "$" and occur nowhere else in the code, so no object can hold a
// renamed field next to a field that already had that name.

/**
 * Declarations whose members are renamed: a file ("./" and a path from the page's root, or a
 * library's module), the declarations' names, and which members. The members of a library's
 * classes are renamed throughout that library and in the calls the page makes into it.
 */
export interface Internals {
  file: string;
  declarations: string[];
  only?: RegExp;
}

type Node = { type?: string; [key: string]: unknown };

function keyName(node: unknown): string | undefined {
  const key = (node as { key?: { type?: string; name?: string } }).key;
  return key?.type === 'Identifier' ? key.name : undefined;
}

/** The member names of one declaration: an interface, a class, a type literal, or the object a function returns. */
function membersOf(decl: Node, into: string[]): void {
  const add = (list: unknown) => {
    for (const m of (list as unknown[]) ?? []) {
      const name = keyName(m);
      if (name) into.push(name);
    }
  };
  const walk = (node: unknown): void => {
    if (typeof node !== 'object' || node === null) return;
    const n = node as Node;
    switch (n.type) {
      case 'TSInterfaceBody':
        return add(n.body);
      case 'ClassBody':
        return add(n.body);
      case 'TSTypeLiteral':
        return add(n.members);
      case 'ReturnStatement':
        if ((n.argument as Node | null)?.type === 'ObjectExpression') add((n.argument as Node).properties);
        return;
      case 'ArrowFunctionExpression':
      case 'FunctionExpression':
        return;
    }
    for (const v of Object.values(n)) {
      if (Array.isArray(v)) v.forEach(walk);
      else walk(v);
    }
  };
  for (const part of ['body', 'typeAnnotation']) walk(decl[part]);
}

/** The member names of the named declarations of a TypeScript source ("*": of every one). */
export function internalNames(file: string, source: string, declarations: string[], only?: RegExp): string[] {
  const wanted = new Set(declarations);
  const every = wanted.has('*');
  const names: string[] = [];
  for (let stmt of parseSync(file, source, { lang: file.endsWith('.tsx') ? 'tsx' : 'ts' }).program.body as unknown as Node[]) {
    if (stmt.type === 'ExportNamedDeclaration' && stmt.declaration) stmt = stmt.declaration as Node;
    const id = (stmt.id as { name?: string } | null)?.name;
    if (id && (every || wanted.has(id))) membersOf(stmt, names);
  }
  return [...new Set(names)].filter((n) => !only || only.test(n));
}

const LETTERS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
const NAME_CHARS = LETTERS + '0123456789_$';

/** "$a" ... "$Z", then "$aa" ... : short names that are valid after a dot. */
function* shortNames(): Generator<string> {
  for (const a of LETTERS) yield '$' + a;
  for (const a of NAME_CHARS) for (const b of NAME_CHARS) yield '$' + a + b;
  for (const a of NAME_CHARS) for (const b of NAME_CHARS) for (const c of NAME_CHARS) yield '$' + a + b + c;
}

function words(text: string): Set<string> {
  return new Set(text.match(/[A-Za-z_$][\w$]*/g) ?? []);
}

let apiWords: Set<string> | undefined;

/**
 * The names TypeScript's DOM and ES typings declare: globals, and the members of their
 * interfaces, classes and namespaces. A parameter's name is not among them.
 */
function browserAndLanguageWords(): Set<string> {
  if (apiWords) return apiWords;
  const lib = dirname(createRequire(import.meta.url).resolve('typescript/lib/lib.dom.d.ts'));
  const found = new Set<string>();
  const visit = (node: unknown): void => {
    if (Array.isArray(node)) return node.forEach(visit);
    if (typeof node !== 'object' || node === null) return;
    const n = node as Node;
    const key = (n.key as Node | undefined) ?? undefined;
    if (key?.type === 'Identifier' && typeof key.name === 'string') found.add(key.name);
    const id = n.id as Node | null | undefined;
    if (id?.type === 'Identifier' && typeof id.name === 'string') found.add(id.name);
    for (const [k, v] of Object.entries(n)) if (k !== 'params' && typeof v === 'object') visit(v);
  };
  for (const file of readdirSync(lib)) {
    if (/^lib\..*\.d\.ts$/.test(file)) visit(parseSync(file, readFileSync(join(lib, file), 'utf8')).program);
  }
  apiWords = found;
  return apiWords;
}

/** The modules' paths of imports and re-exports: nothing looks a member up by them. */
const MODULE_SOURCES = new Set(['ImportDeclaration', 'ImportExpression', 'ExportNamedDeclaration', 'ExportAllDeclaration']);

/** `console.log(...)` and the like: texts given to them are only printed. */
function isConsoleCall(n: { type?: string; callee?: unknown }): boolean {
  const callee = n.callee as { type?: string; object?: { type?: string; name?: string } } | undefined;
  return n.type === 'CallExpression' && callee?.type === 'MemberExpression' && callee.object?.type === 'Identifier' && callee.object.name === 'console';
}

type Call = { callee: unknown; arguments: { type?: string; expressions?: unknown }[] };

/** `throw new SomeError(...)`: the texts given to it make an error's message, shown, never a key. */
function thrownError(n: { type?: string; argument?: unknown }): Call | undefined {
  const made = n.argument as ({ type?: string } & Call) | undefined;
  return n.type === 'ThrowStatement' && made?.type === 'NewExpression' ? made : undefined;
}

/** The identifiers of a module's code, and the words inside its strings and template texts. */
function namesIn(file: string, code: string): { identifiers: Set<string>; quoted: Set<string> } {
  const identifiers = new Set<string>();
  const quoted = new Set<string>();
  const visit = (node: unknown): void => {
    if (Array.isArray(node)) {
      for (const n of node) visit(n);
      return;
    }
    if (typeof node !== 'object' || node === null) return;
    const n = node as { type?: string; name?: unknown; value?: unknown };
    if ((n.type === 'Identifier' || n.type === 'PrivateIdentifier') && typeof n.name === 'string') {
      identifiers.add(n.name);
    } else if (n.type === 'Literal' && typeof n.value === 'string') {
      for (const w of words(n.value)) quoted.add(w);
    } else if (n.type === 'TemplateElement') {
      for (const w of words(JSON.stringify(n.value))) quoted.add(w);
    }
    if (isConsoleCall(n)) {
      const args = (n as { arguments: { type?: string }[] }).arguments;
      return args.forEach((a) => a.type !== 'Literal' && visit(a));
    }
    const error = thrownError(n);
    if (error) {
      visit(error.callee);
      // Of a message's template, only what is put into it is code.
      for (const a of error.arguments) {
        if (a.type === 'TemplateLiteral') visit(a.expressions);
        else if (a.type !== 'Literal') visit(a);
      }
      return;
    }
    const fromModule = MODULE_SOURCES.has(n.type ?? '');
    for (const [k, v] of Object.entries(node)) if (typeof v === 'object' && !(fromModule && k === 'source')) visit(v);
  };
  visit(parseSync(file, code).program);
  return { identifiers, quoted };
}

/**
 * With `minify`, the renaming pass also minifies the chunk; a second minifier after it (the
 * build's own) still finds a few percent more, and neither alone gets as small. The members of
 * the `keep` declarations (the wire's records) are never renamed: a renamed field that shares
 * a name with one of them would rename the reads of that record too.
 */
export function mangleInternals(
  internals: Internals[],
  { minify = false, keep = [] as Internals[] } = {},
): Plugin {
  let root = process.cwd();
  let cache: Record<string, string> = {};
  let include: RegExp | null = null;
  return {
    name: 'tindrel:mangle-internals',
    apply: 'build',
    configResolved(config) {
      root = config.root;
    },
    renderStart() {
      const require = createRequire(resolve(root, 'index.js'));
      const owned: string[] = [];
      const namesOf = (i: Internals) => {
        const file = i.file.startsWith('./') ? resolve(root, i.file) : require.resolve(i.file);
        const pkg = /^(.*\/node_modules\/(?:@[^/]+\/)?[^/]+\/)/.exec(file)?.[1];
        return { pkg, names: internalNames(file, readFileSync(file, 'utf8'), i.declarations, i.only) };
      };
      const candidates = internals.flatMap((i) => {
        const { pkg, names } = namesOf(i);
        if (pkg) owned.push(pkg);
        return names;
      });
      const taken = new Set(browserAndLanguageWords());
      for (const i of keep) for (const name of namesOf(i).names) taken.add(name);
      taken.add('constructor');
      const used = new Set<string>();
      const uses = new Map<string, number>();
      for (const id of this.getModuleIds()) {
        const info = this.getModuleInfo(id);
        if (!info?.code) continue;
        for (const name of info.exports ?? []) taken.add(name);
        const { identifiers, quoted } = namesIn(id, info.code);
        for (const w of quoted) taken.add(w);
        const library = (id.includes('/node_modules/') && !owned.some((p) => id.startsWith(p))) || id.startsWith('\0');
        for (const w of identifiers) (library ? taken : used).add(w);
        if (!library) for (const m of info.code.matchAll(/\.([A-Za-z_$][\w$]*)/g)) uses.set(m[1], (uses.get(m[1]) ?? 0) + 1);
      }
      // The most used fields get the shortest names.
      const count = (name: string) => uses.get(name) ?? 0;
      const names = candidates.filter((n) => !taken.has(n) && used.has(n)).sort((a, b) => count(b) - count(a));
      const fresh = shortNames();
      cache = {};
      for (const name of names) {
        let short = fresh.next().value as string;
        while (used.has(short) || taken.has(short)) short = fresh.next().value as string;
        cache[name] = short;
      }
      include = names.length > 0 ? new RegExp('^(?:' + names.join('|') + ')$') : null;
    },
    renderChunk(code, chunk) {
      if (!include && !minify) return null;
      const out = minifySync(chunk.fileName, code, {
        module: true,
        compress: minify ? { target: 'es2022' } : false,
        mangle: minify,
        ...(include ? { mangleProps: { include, cache } } : {}),
        sourcemap: true,
      });
      if (out.errors.length > 0) throw new Error(`${chunk.fileName}: ${out.errors[0].message}`);
      return { code: out.code, map: out.map };
    },
  };
}
