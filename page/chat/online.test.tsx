import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, test } from 'vitest';
import { lastSeenText } from './format';
import { onPresence } from './handlers';
import { groupMembers } from './online';
import { OnlinePanel } from './OnlinePanel';
import { fixture } from './test-env';

const NOW = 1_700_000_000_000;
const ago = (s: number) => NOW / 1000 - s;

describe('grouping by the member record\'s status', () => {
  test('three groups in order, members in list order, other statuses left out, names with fallbacks', () => {
    const groups = groupMembers([
      { id: 'a', name: 'Ann', status: 'offline' },
      { id: 'b', user_name: 'bo', status: 'online' },
      { id: 'c', name: 'Cy', status: 'away', last_seen: 5 },
      { id: 'd', status: '' },
      { id: 'e', name: 'Eve', status: 'owner' },
      { id: 'f', name: 'Fay', status: 'online' },
      { id: 'g', name: 'Gus' },
    ]);
    expect(groups.map((g) => [g.group, g.title, g.members.map((m) => m.name)])).toEqual([
      ['online', 'Online — 2', ['bo', 'Fay']],
      ['idle', 'Idle — 1', ['Cy']],
      ['offline', 'Offline — 3', ['Ann', 'Unknown', 'Gus']],
    ]);
  });

  test('empty groups are not shown', () => {
    expect(groupMembers([{ id: 'a', status: 'online' }]).map((g) => g.group)).toEqual(['online']);
    expect(groupMembers([])).toEqual([]);
  });

  test('a later presence event moves a member between groups; unlisted members stay unlisted', () => {
    const members = [
      { id: 'a', name: 'Ann', status: 'offline', last_seen: 1 },
      { id: 'b', name: 'Bo', status: 'online' },
      { id: 'e', name: 'Eve', status: 'owner' },
    ];
    const groups = groupMembers(members, {
      a: { status: 'online', last_seen: 2 },
      b: { status: 'offline', last_seen: 99 },
      e: { status: 'online', last_seen: 3 },
    });
    expect(groups.map((g) => [g.group, g.members.map((m) => [m.name, m.lastSeen])])).toEqual([
      ['online', [['Ann', 2]]],
      ['offline', [['Bo', 99]]],
    ]);
  });
});

test.each([
  [30, 'last seen just now'],
  [59 * 60, 'last seen 59m ago'],
  [2 * 3600, 'last seen 2h ago'],
  [3 * 86400, 'last seen 3d ago'],
  [30 * 86400, 'last seen long ago'],
])('lastSeenText %i s ago: %s', (seconds, text) => {
  expect(lastSeenText(ago(seconds), NOW)).toBe(text);
});

describe('the panel', () => {
  test('renders the groups with their classes and follows presence events live', async () => {
    const f = fixture();
    f.store.channelMembers.value = [
      { id: 'u2', name: 'Bo', status: 'away', last_seen: Math.floor(Date.now() / 1000) - 2 * 3600 },
      { id: 'u3', name: 'Cy', status: 'online' },
    ];
    const host = document.createElement('div');
    await act(() => render(<OnlinePanel store={f.store} />, host));
    const text = (sel: string) => [...host.querySelectorAll(sel)].map((e) => e.textContent);
    expect(host.querySelector('aside.online-panel')).not.toBeNull();
    expect(text('.online-header')).toEqual(['Online — 1', 'Idle — 1']);
    expect(text('.online-header.idle-header')).toEqual(['Idle — 1']);
    expect(text('.online-user .online-name')).toEqual(['Cy', 'Bo']);
    expect(text('.last-seen-text')).toEqual(['last seen 2h ago']);
    expect([...host.querySelectorAll('.presence-dot')].map((e) => e.className)).toEqual([
      'presence-dot online',
      'presence-dot idle',
    ]);

    await act(() => onPresence(f.store, { user_id: 'u3', status: 'offline', last_seen: Math.floor(Date.now() / 1000) }));
    expect(text('.online-header')).toEqual(['Idle — 1', 'Offline — 1']);
    expect(text('.offline-header + .online-user .last-seen-text')).toEqual(['last seen just now']);

    await act(() => {
      f.store.channelMembers.value = [];
    });
    expect(text('.online-empty')).toEqual(['No members']);
    expect(host.querySelectorAll('.online-header')).toHaveLength(0);
    render(null, host);
  });
});
