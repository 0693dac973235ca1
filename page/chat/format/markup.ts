import { isText } from '../../wire/values';
import { shownAddress } from './links';
// The message formatter. Message text is untrusted; the only markup that can come out
// of here is the small fixed vocabulary below, built as a tree and serialised by us, so
// nothing the sender types can open an element, an attribute or an address of its own.

export interface SelfNames {
  name?: string | null;
  user_name?: string | null;
}

type Tag = 'pre' | 'code' | 'strong' | 'em' | 'del' | 'a' | 'span';

interface Element {
  tag: Tag;
  cls?: string;
  href?: string;
  /** The run of "*" and "~" that closed the address's word, held out of the address. */
  tail?: string;
  children: Node[];
}

type Node = string | Element;

const escapeMap: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => escapeMap[c]);
}

function el(tag: Tag, children: Node[], cls?: string): Element {
  return { tag, cls, children };
}

// Finished elements take part in later patterns as single opaque characters, so a
// pattern can enclose a whole element but never starts or ends inside one. Two
// placeholder characters absent from the text stand for them: one for inline elements
// and one for code blocks, which count as a line break (emphasis never spans lines).
interface Placeholders {
  inline: string;
  block: string;
}

function choosePlaceholders(text: string): Placeholders | null {
  const used = new Set<number>();
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xe000 && c <= 0xf8ff) used.add(c);
  }
  const found: string[] = [];
  for (let cp = 0xe000; cp <= 0xf8ff && found.length < 2; cp++) {
    if (!used.has(cp)) found.push(String.fromCharCode(cp));
  }
  return found.length === 2 ? { inline: found[0], block: found[1] } : null;
}

function flatten(nodes: Node[], ph: Placeholders): { flat: string; atoms: Element[] } {
  let flat = '';
  const atoms: Element[] = [];
  for (const n of nodes) {
    if (isText(n)) flat += n;
    else {
      atoms.push(n);
      flat += n.tag === 'pre' ? ph.block : ph.inline;
    }
  }
  return { flat, atoms };
}

// Turns a slice of a flattened sequence back into nodes. `next` walks the atom list in order.
function unflatten(slice: string, ph: Placeholders, atoms: Element[], next: { i: number }): Node[] {
  const out: Node[] = [];
  let text = '';
  for (const c of slice) {
    if (c === ph.inline || c === ph.block) {
      if (text) out.push(text);
      text = '';
      out.push(atoms[next.i++]);
    } else text += c;
  }
  if (text) out.push(text);
  return out;
}

type Build = (inner: Node[]) => Element;

// Applies one pattern to every non-overlapping occurrence, left to right, in a sequence
// of siblings. The pattern carries the `d` flag; group 1 is the content of the new element.
function applyPattern(nodes: Node[], pattern: RegExp, ph: Placeholders, build: Build): Node[] {
  const { flat, atoms } = flatten(nodes, ph);
  pattern.lastIndex = 0;
  const out: Node[] = [];
  const next = { i: 0 };
  let pos = 0;
  for (let m = pattern.exec(flat); m !== null; m = pattern.exec(flat)) {
    const [innerStart, innerEnd] = m.indices![1];
    // Delimiters are plain characters, never placeholders, so only the inner part holds atoms.
    out.push(...unflatten(flat.slice(pos, m.index), ph, atoms, next));
    out.push(build(unflatten(flat.slice(innerStart, innerEnd), ph, atoms, next)));
    pos = m.index + m[0].length;
  }
  if (pos === 0) return nodes;
  out.push(...unflatten(flat.slice(pos), ph, atoms, next));
  return out;
}

// Runs a step over a sequence and then inside every element it may enter. Links are
// closed to every later step: what sits in an address stays text.
function deep(nodes: Node[], step: (nodes: Node[]) => Node[]): Node[] {
  return step(nodes).map((n) => {
    if (typeof n === 'string' || n.tag === 'a') return n;
    return { ...n, children: deep(n.children, step) };
  });
}

// Applies a text-only transformation to every text node outside links.
function mapText(nodes: Node[], f: (text: string) => Node[]): Node[] {
  const out: Node[] = [];
  for (const n of nodes) {
    if (isText(n)) out.push(...f(n));
    else if (n.tag === 'a') out.push(n);
    else out.push({ ...n, children: mapText(n.children, f) });
  }
  return out;
}

function splitBy(text: string, pattern: RegExp, build: (m: RegExpExecArray) => Node | null): Node[] {
  const out: Node[] = [];
  let pos = 0;
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
    const made = build(m);
    if (made === null) continue;
    if (m.index > pos) out.push(text.slice(pos, m.index));
    out.push(made);
    pos = m.index + m[0].length;
  }
  if (pos < text.length) out.push(text.slice(pos));
  return out;
}

// A language tag only counts when a line feed follows it; otherwise the first word is code.
const fencedPattern = /```(?:\w*\n)?([\s\S]*?)```/g;
const inlineCodePattern = /`([^`\n]+)`/g;
// Closing emphasis markers right after an address belong to the emphasis, not the address;
// those that close nothing go back into it afterwards (rejoinTails).
const linkPattern = /https?:\/\/\S*[^\s*~]/g;
const markerRun = /^[*~]*/;

// An address's closing run of "*" and "~" was held out of it in case it closes emphasis around
// the address. Where no emphasis took it, it still follows the address and goes back into it.
function rejoinTails(nodes: Node[]): Node[] {
  const out: Node[] = [];
  for (let i = 0; i < nodes.length; i++) {
    const n = nodes[i];
    if (isText(n)) out.push(n);
    else if (n.tag !== 'a') out.push({ ...n, children: rejoinTails(n.children) });
    else {
      const next = nodes[i + 1];
      if (!n.tail || !isText(next) || !next.startsWith(n.tail)) {
        out.push(n);
        continue;
      }
      const href = `${n.href ?? ''}${n.tail}`;
      out.push({ tag: 'a', href, children: [href] });
      if (next.length > n.tail.length) out.push(next.slice(n.tail.length));
      i++;
    }
  }
  return out;
}

const wordRun = /\w+/y;

/**
 * "@" and a bracketed name ("@[Mary Ann]") or a word ("@bob"), left to right. Written out
 * rather than as one pattern: a text of many "@[" with no closing bracket would make the
 * pattern rescan the rest of the text from every one of them.
 */
function splitMentions<T>(text: string, build: (token: string, name: string) => T): (string | T)[] {
  const out: (string | T)[] = [];
  let pos = 0;
  // The next "]" at or after the last place looked at; -1 once there is none left.
  let close = -2;
  for (let at = text.indexOf('@'); at >= 0; at = text.indexOf('@', Math.max(at + 1, pos))) {
    let end = -1;
    let name = '';
    if (text[at + 1] === '[' && close !== -1) {
      if (close < at + 2) close = text.indexOf(']', at + 2);
      if (close > at + 2) {
        end = close + 1;
        name = text.slice(at + 2, close);
      }
    }
    if (end < 0) {
      wordRun.lastIndex = at + 1;
      const word = wordRun.exec(text);
      if (word === null) continue;
      end = at + 1 + word[0].length;
      name = word[0];
    }
    if (at > pos) out.push(text.slice(pos, at));
    out.push(build(text.slice(at, end), name));
    pos = end;
  }
  if (pos < text.length) out.push(text.slice(pos));
  return out;
}

interface Mention {
  token: string;
  name: string;
}

// Marks mentions in a sequence of siblings. A bracketed name may hold elements made by earlier
// steps ("@[**Bo**]"), which then sit inside the mention; such a name is never the user's own.
// What a mention holds is not looked into again, nor are links.
function markMentions(nodes: Node[], ph: Placeholders, selfNames: string[]): Node[] {
  const { flat, atoms } = flatten(nodes, ph);
  const next = { i: 0 };
  const out: Node[] = [];
  for (const seg of splitMentions<Mention>(flat, (token, name) => ({ token, name }))) {
    if (isText(seg)) {
      out.push(...unflatten(seg, ph, atoms, next));
      continue;
    }
    const plain = !seg.name.includes(ph.inline) && !seg.name.includes(ph.block);
    const self = plain && selfNames.includes(seg.name.toLowerCase());
    out.push(el('span', unflatten(seg.token, ph, atoms, next), self ? 'mention mention-self' : 'mention'));
  }
  return out.map((n) =>
    typeof n === 'string' || n.tag === 'a' || n.tag === 'span' ? n : { ...n, children: markMentions(n.children, ph, selfNames) },
  );
}

function lineSafe(ph: Placeholders): string {
  return `[^\\n\\r\\u2028\\u2029${ph.block}]`;
}

function render(text: string, self: SelfNames | undefined, ph: Placeholders): Node[] {
  let nodes: Node[] = splitBy(text, fencedPattern, (m) => el('pre', [el('code', [m[1].trim()])], 'code-block'));
  nodes = mapText(nodes, (t) => splitBy(t, inlineCodePattern, (m) => el('code', [m[1]], 'inline-code')));
  nodes = mapText(nodes, (t) =>
    splitBy(t, linkPattern, (m) => {
      const tail = markerRun.exec(t.slice(m.index + m[0].length))![0];
      const url = shownAddress(m[0]);
      return { tag: 'a', href: url, tail, children: [url] } satisfies Element;
    }),
  );
  const run = `(${lineSafe(ph)}+?)`;
  const bold = new RegExp(`\\*\\*${run}\\*\\*`, 'gd');
  const italic = new RegExp(`(?<!\\*)\\*(?!\\*)${run}(?<!\\*)\\*(?!\\*)`, 'gd');
  const strike = new RegExp(`~~${run}~~`, 'gd');
  nodes = deep(nodes, (ns) => applyPattern(ns, bold, ph, (inner) => el('strong', inner)));
  nodes = deep(nodes, (ns) => applyPattern(ns, italic, ph, (inner) => el('em', inner)));
  nodes = deep(nodes, (ns) => applyPattern(ns, strike, ph, (inner) => el('del', inner)));
  nodes = rejoinTails(nodes);
  const selfNames = [self?.name, self?.user_name].filter((n): n is string => !!n).map((n) => n.toLowerCase());
  return markMentions(nodes, ph, selfNames);
}

function serialise(nodes: Node[]): string {
  let out = '';
  for (const n of nodes) {
    if (isText(n)) {
      out += escapeHtml(n);
      continue;
    }
    let open = `<${n.tag}`;
    if (n.tag === 'a') open += ` href="${escapeHtml(n.href ?? '')}" target="_blank" rel="noopener"`;
    else if (n.cls !== undefined) open += ` class="${n.cls}"`;
    out += `${open}>${serialise(n.children)}</${n.tag}>`;
  }
  return out;
}

/** Markup for a message's text block: escaped text with code, emphasis, links and mentions. */
export function renderMessageText(text: string, self?: SelfNames): string {
  const ph = choosePlaceholders(text);
  // A text that uses every private-use character is not a message anyone writes by hand;
  // it is shown escaped and unformatted rather than risk a placeholder clash.
  if (ph === null) return escapeHtml(text);
  return serialise(render(text, self, ph));
}
