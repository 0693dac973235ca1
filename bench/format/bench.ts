// The message formatter against its floor: escaping the same texts, which any safe rendering
// must do at least. Rounds alternate the two sides (A/B, B/A) so drift in machine speed hits
// both alike; each figure is the median of the per-round ratios. Hostile texts (thousands of
// unclosed markers) are shown against the same floor, so a pathological input that costs far
// more than its length shows up here.

import { escapeHtml, renderMessageText } from '../../page/chat/format/markup';

const ROUNDS = Number(process.env.FORMAT_BENCH_ROUNDS ?? 15);

const ordinary = [
  'Morning! Did the **build** pass?',
  'I pushed a fix for `frame.ts` last night, see https://ci.example.org/runs/42 and @[Mary Ann]',
  'Deploy is done — the new build is live on staging. @ops please check the dashboards 👀',
  '```ts\nconst ok = await client.send(channel, text);\nif (!ok) retry();\n```',
  'nice ~~bug~~ fix, *thanks* @bob',
  'Here is the doc: https://example.com/design/v2?tab=specs#section-3',
  '👍👍👍',
  'plain words without any markup at all, the most common kind of message by far',
];

const hostile: Record<string, string> = {
  'unclosed fences': '```a'.repeat(2500),
  'bold markers': '**a '.repeat(2500),
  'bracket mentions': '@['.repeat(5000),
  'inline code ticks': '`a '.repeat(3300),
};

function time(fn: () => void, iterations: number): number {
  const t = performance.now();
  for (let i = 0; i < iterations; i++) fn();
  return performance.now() - t;
}

let sink = 0;
const renderAll = (texts: string[]) => () => {
  for (const t of texts) sink += renderMessageText(t, { name: 'Mary Ann' }).length;
};
const escapeAll = (texts: string[]) => () => {
  for (const t of texts) sink += escapeHtml(t).length;
};

function ratio(texts: string[], iterations: number): number {
  const a = renderAll(texts);
  const b = escapeAll(texts);
  time(a, iterations);
  time(b, iterations);
  const ratios: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    const [first, second] = r % 2 === 0 ? [a, b] : [b, a];
    const t1 = time(first, iterations);
    const t2 = time(second, iterations);
    ratios.push(r % 2 === 0 ? t1 / t2 : t2 / t1);
  }
  ratios.sort((x, y) => x - y);
  return ratios[Math.floor(ratios.length / 2)];
}

console.log(`ordinary messages: render / escape = ${ratio(ordinary, 2000).toFixed(1)} x`);
for (const [name, text] of Object.entries(hostile)) {
  console.log(`${name} (${text.length} chars): render / escape = ${ratio([text], 5).toFixed(0)} x`);
}
if (sink === 0) console.log('(no output)');
