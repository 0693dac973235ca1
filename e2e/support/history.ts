// A stand-in for #general's history, so a journey can walk a long channel without filling the
// service: `total` messages numbered from 1, the newest page of 30 and older pages of `older`.
import type { Route } from '@playwright/test';

export interface StandInHistory {
  /** Answers the page's history requests. */
  route: (route: Route) => Promise<void>;
  /** The oldest message handed out so far. */
  oldest: () => number;
}

export function standInHistory(total: number, older: number, record: (seq: number) => object): StandInHistory {
  let oldest = total + 1;
  return {
    oldest: () => oldest,
    async route(route) {
      const url = new URL(route.request().url());
      const before = Number(url.searchParams.get('cursor') ?? total + 1);
      const from = Math.max(1, before - (url.searchParams.has('cursor') ? older : 30));
      const messages = [];
      for (let s = before - 1; s >= from; s--) messages.push(record(s));
      oldest = Math.min(oldest, from);
      await route.fulfill({ json: { messages, next_cursor: String(from), has_more: from > 1 } });
    },
  };
}

/** A message of #general by Bob or Alice in turns, far enough apart that none continues another. */
export function inTurns(seq: number, content: string) {
  return {
    seq,
    channel_id: 'general',
    sender_id: seq % 2 ? 'user_bob' : 'user_alice',
    sender_name: seq % 2 ? 'Bob' : 'Alice',
    content,
    timestamp: 1_765_000_000 + seq * 200,
  };
}
