// Records from the service's answers with fields of the wrong type: every panel that shows them
// keeps rendering.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, test } from 'vitest';
import { fixture, historyRecord, showChannel, HOSTILE_VALUES, type Fixture } from '../chat/test-env';
import type { Fields } from '../chat/message';
import { ThreadPanel } from '../chat/ThreadPanel';
import { BotPanel } from './bots/BotPanel';
import { Composer } from './composer/Composer';
import { ForwardPanel } from './forward/ForwardPanel';
import { GifPicker } from './gifs/GifPicker';
import { PinBanner } from './pins/PinBanner';
import { SearchDialog } from './search/SearchDialog';
import { GroupInfo } from './settings/GroupInfo';

let host: HTMLElement | null = null;
afterEach(() => {
  if (host) render(null, host);
  host?.remove();
  host = null;
});

interface Case {
  name: string;
  base: Fields;
  fields: string[];
  put: (f: Fixture, record: Fields) => void;
  view: (f: Fixture) => preact.VNode;
}

const MESSAGE_FIELDS = ['seq', 'channel_id', 'sender_id', 'sender_name', 'content', 'timestamp', 'reply_to', 'sender_avatar'];
const MEMBER = { id: 'u2', name: 'Bo', user_name: 'bo', role: 'member', status: 'online', avatar: '' };
const MEMBER_FIELDS = Object.keys(MEMBER);

const CASES: Case[] = [
  {
    name: 'search hits',
    base: historyRecord(1),
    fields: MESSAGE_FIELDS,
    put: (f, r) => {
      f.store.searchOpen.value = true;
      f.store.searchQuery.value = 'm';
      f.store.searchResults.value = [r];
    },
    view: (f) => <SearchDialog store={f.store} />,
  },
  {
    name: 'pins',
    base: historyRecord(1),
    fields: MESSAGE_FIELDS,
    put: (f, r) => {
      f.store.pinsExpanded.value = true;
      f.store.pinnedMessages.value = [r];
    },
    view: (f) => <PinBanner store={f.store} />,
  },
  {
    name: 'thread parent',
    base: historyRecord(1),
    fields: MESSAGE_FIELDS,
    put: (f, r) => {
      f.store.threadOpen.value = true;
      f.store.threadParent.value = r;
    },
    view: (f) => <ThreadPanel store={f.store} />,
  },
  {
    name: 'thread replies',
    base: historyRecord(2, { reply_to: 1 }),
    fields: MESSAGE_FIELDS,
    put: (f, r) => {
      f.store.threadOpen.value = true;
      f.store.threadParent.value = historyRecord(1);
      f.store.threadReplies.value = [r];
    },
    view: (f) => <ThreadPanel store={f.store} />,
  },
  {
    name: 'GIFs',
    base: { id: 'g1', url: 'http://g/1.gif', preview: 'http://g/1p.gif', title: 'cat', width: 10, height: 10 },
    fields: ['id', 'url', 'preview', 'title', 'width', 'height'],
    put: (f, r) => {
      f.store.gifPickerOpen.value = true;
      f.store.gifResults.value = [r];
    },
    view: (f) => <GifPicker store={f.store} />,
  },
  {
    name: 'bots',
    base: { id: 'b1', name: 'helper', api_key: 'k', created_at: 1_700_000_000 },
    fields: ['id', 'name', 'api_key', 'created_at'],
    put: (f, r) => {
      f.routes.set('GET /api/v1/bots', { status: 500 });
      f.store.botsOpen.value = true;
      f.store.botList.value = [r];
      f.store.botCount.value = 1;
    },
    view: (f) => <BotPanel store={f.store} />,
  },
  {
    name: 'members in settings',
    base: MEMBER,
    fields: MEMBER_FIELDS,
    put: (f, r) => {
      f.store.settingsOpen.value = true;
      f.store.memberList.value = [r];
      f.store.selectedMemberId.value = 'u2';
    },
    view: (f) => <GroupInfo store={f.store} />,
  },
  {
    name: 'users found to add',
    base: { id: 'u3', name: 'Cy', user_name: 'cy' },
    fields: ['id', 'name', 'user_name'],
    put: (f, r) => {
      f.store.settingsOpen.value = true;
      f.store.addMemberQuery.value = 'c';
      f.store.addMemberResults.value = [r];
    },
    view: (f) => <GroupInfo store={f.store} />,
  },
  {
    name: 'mention candidates',
    base: MEMBER,
    fields: MEMBER_FIELDS,
    put: (f, r) => {
      f.store.memberList.value = [r];
      f.store.composerText.value = '@';
      f.store.mentionOpen.value = true;
      f.store.mentionQuery.value = '';
      f.store.mentionStart.value = 0;
    },
    view: (f) => <Composer store={f.store} />,
  },
  {
    name: 'forward targets',
    base: { id: 'c2', name: 'other', type: 'public' },
    fields: ['name', 'type', 'description', 'member_count'],
    put: (f, r) => {
      f.store.channels.value = [...f.store.channels.value, r as never];
      f.store.forwardMessages.value = [historyRecord(1)];
    },
    view: (f) => <ForwardPanel store={f.store} />,
  },
];

function label(v: unknown): string {
  try {
    return JSON.stringify(v)?.slice(0, 24) ?? String(v);
  } catch {
    return Object.prototype.toString.call(v);
  }
}

describe.each(CASES)('$name', ({ base, fields, put, view }) => {
  test.each(fields)('field %s', (field) => {
    const failures: string[] = [];
    for (const value of HOSTILE_VALUES) {
      const f = fixture();
      showChannel(f, 'c1');
      host = document.createElement('div');
      document.body.append(host);
      try {
        act(() => put(f, { ...base, [field]: value }));
        act(() => render(view(f), host!));
      } catch (err) {
        failures.push(`${label(value)}: ${String(err)}`);
      }
      render(null, host);
      host.remove();
      host = null;
    }
    expect(failures).toEqual([]);
  });
});
