import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { channel, fixture, settle, showChannel, type Fixture } from '../../chat/test-env';
import type { MemberRecord } from '../../chat/store';
import { GroupInfo } from './GroupInfo';
import { loadMembers, openSettings } from './members';
import { selectChannel } from '../../chat/channels';
import { onChannelInfo } from '../../chat/handlers';
import {
  LEAVE_REFUSED,
  leaveCurrentChannel,
  memberRole,
  renameChannel,
  saveDescription,
  searchAddMember,
  startDescription,
  startRename,
} from './settings';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const paths = (f: Fixture) => f.requests.map((r) => r.line.replace('http://svc', ''));

describe('memberRole', () => {
  test.each<[string, MemberRecord, string]>([
    ['an admin, even online', { user_type: 'admin', status: 'online' }, 'owner'],
    ['the owner, even a bot', { user_type: 'bot', status: 'owner' }, 'owner'],
    ['a bot', { user_type: 'bot', status: 'online' }, 'bot'],
    ['a person', { user_type: 'human', status: 'offline' }, 'member'],
    ['a record without fields', {}, 'member'],
  ])('%s', (_n, member, role) => {
    expect(memberRole(member)).toBe(role);
  });
});

describe('the panel', () => {
  let host: HTMLElement;
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  function mount(userInfo: Record<string, unknown>, members: MemberRecord[]) {
    const f = fixture({ userInfo });
    showChannel(f, 'c1');
    f.store.currentChannel.value = channel('c1', { name: 'team', type: 'private' });
    f.store.settingsOpen.value = true;
    f.store.memberList.value = members;
    host = document.createElement('div');
    document.body.append(host);
    act(() => render(<GroupInfo store={f.store} />, host));
    const all = (s: string) => [...host.querySelectorAll<HTMLElement>(s)];
    return { f, all, q: (s: string) => host.querySelector<HTMLElement>(s) };
  }

  const members: MemberRecord[] = [
    { id: 'me', name: 'Ann', user_type: 'human', status: 'online' },
    { id: 'u2', name: 'Bo', user_type: 'admin', status: 'offline' },
    { id: 'b1', name: 'Robo', user_type: 'bot', status: 'online' },
    { id: 'u3', user_type: 'human', status: 'offline' },
  ];

  test('rows show name, badge and presence; the type row and the count follow the channel', () => {
    const { all, q } = mount({ user_id: 'me' }, members);
    expect(all('.settings-member-name').map((e) => e.textContent)).toEqual(['Ann', 'Bo', 'Robo', 'Unknown']);
    expect(all('.settings-member').map((r) => r.querySelector('.settings-member-role')?.className ?? '')).toEqual([
      '',
      'settings-member-role owner',
      'settings-member-role bot',
      '',
    ]);
    expect(all('.settings-member').map((r) => r.querySelector('.presence-dot.online') !== null)).toEqual([
      true,
      false,
      true,
      false,
    ]);
    expect(q('.settings-type-value')!.textContent).toBe('Private');
    expect(q('.settings-members-count')!.textContent).toBe('4');
    expect(q('.settings-description')!.textContent).toContain('Add a description...');
  });

  test('"Loading members..." stands in for the rows while a load runs, also over a list held', () => {
    const { f, all, q } = mount({ user_id: 'me' }, members);
    act(() => {
      f.store.membersLoading.value = true;
    });
    expect(q('.settings-loading')?.textContent).toBe('Loading members...');
    expect(all('.settings-member')).toHaveLength(0);
    act(() => {
      f.store.membersLoading.value = false;
    });
    expect(all('.settings-member')).toHaveLength(4);
  });

  // The user's own row never offers removal, whichever of the two ids it matches.
  test.each<[string, Record<string, unknown>]>([
    ['user_id', { user_id: 'me', id: 'other' }],
    ['id', { id: 'me' }],
  ])('clicking rows unfolds "Remove from channel" for others only (own row matched by %s)', async (_n, userInfo) => {
    const { f, all, q } = mount(userInfo, members);
    const rows = () => all('.settings-member');
    act(() => rows()[0].click());
    expect(f.store.selectedMemberId.value).toBe('me');
    expect(q('.settings-member-action')).toBeNull();
    act(() => rows()[1].click());
    expect(all('.settings-member-action').map((e) => e.textContent)).toEqual(['Remove from channel']);
    act(() => rows()[1].click());
    expect(q('.settings-member-action')).toBeNull();

    act(() => rows()[2].click());
    f.routes.set('DELETE /api/v1/members/c1', {});
    f.routes.set('GET /api/v1/members/c1', { body: { members: members.slice(0, 2) } });
    act(() => q('.settings-member-action')!.click());
    await act(settle);
    expect(paths(f)).toEqual(['DELETE /api/v1/members/c1', 'GET /api/v1/members/c1']);
    expect(f.requests[0].body).toBe('{"user_id":"b1"}');
    // The click on the action is not also a click on the row.
    expect(f.store.selectedMemberId.value).toBeNull();
    expect(all('.settings-member')).toHaveLength(2);
  });

  test('an add result is added, dropped from the results, and the list reloaded', async () => {
    const { f, all } = mount({ user_id: 'me' }, members.slice(0, 1));
    f.store.addMemberResults.value = [
      { id: 'u7', name: 'Cy' },
      { id: 'u8', name: 'Di' },
    ];
    await act(settle);
    f.routes.set('POST /api/v1/members/c1', {});
    f.routes.set('GET /api/v1/members/c1', { body: { members: [...members.slice(0, 1), { id: 'u7', name: 'Cy' }] } });
    act(() => all('.settings-add-result')[0].click());
    await act(settle);
    expect(paths(f)).toEqual(['POST /api/v1/members/c1', 'GET /api/v1/members/c1']);
    expect(f.requests[0].body).toBe('{"user_id":"u7"}');
    expect(all('.settings-add-result').map((e) => e.textContent)).toEqual(['DDiAdd']);
    expect(all('.settings-member .settings-member-name').map((e) => e.textContent)).toEqual(['Ann', 'Cy']);
  });

  test('Enter saves the name, Escape leaves it unchanged', async () => {
    const { f, q } = mount({ user_id: 'me' }, []);
    act(() => q('.settings-name')!.click());
    const input = q('.settings-name-input') as HTMLInputElement;
    expect(input.value).toBe('team');
    act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(q('.settings-name-input')).toBeNull();
    expect(f.requests).toEqual([]);

    act(() => q('.settings-name')!.click());
    const again = q('.settings-name-input') as HTMLInputElement;
    act(() => {
      again.value = 'crew';
      again.dispatchEvent(new Event('input', { bubbles: true }));
    });
    f.routes.set('PATCH /api/v1/channels/c1', {});
    // Enter and Escape that confirm or drop an input method's candidate belong to it.
    for (const key of ['Enter', 'Escape']) {
      act(() => void again.dispatchEvent(new KeyboardEvent('keydown', { key, isComposing: true, bubbles: true })));
    }
    expect([f.requests, q('.settings-name-input')]).toEqual([[], again]);
    act(() => void again.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await act(settle);
    expect(paths(f)).toEqual(['PATCH /api/v1/channels/c1']);
    expect(q('.settings-name')!.textContent).toContain('crew');

    act(() => q('.settings-description')!.click());
    const desc = q('.settings-desc-input')!;
    act(() => void desc.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true })));
    expect(q('.settings-desc-input')).toBe(desc);
    act(() => void desc.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(q('.settings-desc-input')).toBeNull();
  });
});

describe('loadMembers', () => {
  test("a failed load keeps the channel's list; an answer for a channel left meanwhile is dropped", async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set('GET /api/v1/members/c1', { body: { members: [{ id: 'old' }] } });
    await loadMembers(f.store);
    f.routes.set('GET /api/v1/members/c1', { status: 500 });
    await loadMembers(f.store);
    expect(f.store.memberList.value).toEqual([{ id: 'old' }]);

    let release!: () => void;
    f.routes.set('GET /api/v1/members/c1', { body: { members: [{ id: 'c1-member' }] }, gate: new Promise((r) => (release = r)) });
    const late = loadMembers(f.store);
    expect(f.store.membersLoading.value).toBe(true);
    showChannel(f, 'c2');
    release();
    await late;
    expect(f.store.memberList.value).toEqual([{ id: 'old' }]);
    expect(f.store.membersLoading.value).toBe(false);
  });

  test('a slow load that answers after a later one (the reload after an add) does not undo it', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    let release!: () => void;
    f.routes.set('GET /api/v1/members/c1', { body: { members: [{ id: 'u1' }] }, gate: new Promise((r) => (release = r)) });
    const slow = loadMembers(f.store);
    f.routes.set('GET /api/v1/members/c1', { body: { members: [{ id: 'u1' }, { id: 'added' }] } });
    await loadMembers(f.store);
    release();
    await slow;
    expect(f.store.memberList.value).toEqual([{ id: 'u1' }, { id: 'added' }]);
  });

  test("another channel's members never stand for this channel's, even when its own list fails to load", async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set('GET /api/v1/members/c1', { body: { members: [{ id: 'u1', name: 'ann' }] } });
    await loadMembers(f.store);
    f.store.channels.value = [channel('c1'), channel('c2')];
    await selectChannel(f.store, channel('c1'));
    expect(f.store.memberList.value).toEqual([{ id: 'u1', name: 'ann' }]);
    await selectChannel(f.store, channel('c2'));
    f.routes.set('GET /api/v1/members/c2', { fail: true });
    await loadMembers(f.store);
    // The panel would offer to remove c1's people from c2; the mentions fall back to c2's own.
    expect(f.store.memberList.value).toEqual([]);
  });

  test("the open panel follows a change someone else made; a closed one asks for nothing", async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.memberList.value = [{ id: 'u1' }, { id: 'gone', name: 'Cy' }];
    f.routes.set('GET /api/v1/members/c1', { body: { members: [{ id: 'u1', status: 'owner' }] } });
    onChannelInfo(f.store, { id: 'c1', members: [{ id: 'u1' }] });
    expect(f.requests).toEqual([]);
    f.store.settingsOpen.value = true;
    onChannelInfo(f.store, { id: 'c1', members: [{ id: 'u1' }] });
    // The rows stay while the list refreshes, so one being clicked does not vanish under the pointer.
    expect(f.store.membersLoading.value).toBe(false);
    await settle();
    expect(f.store.memberList.value).toEqual([{ id: 'u1', status: 'owner' }]);
  });

  test('opening the panel resets it and loads the members', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.editingName.value = true;
    f.store.selectedMemberId.value = 'x';
    f.store.addMemberQuery.value = 'al';
    f.store.addMemberResults.value = [{ id: 'u9' }];
    f.routes.set('GET /api/v1/members/c1', { body: { members: [null, { id: 'u1' }, 'x'] } });
    openSettings(f.store);
    expect(f.store.settingsOpen.value).toBe(true);
    expect([f.store.editingName.value, f.store.selectedMemberId.value, f.store.addMemberQuery.value]).toEqual([
      false,
      null,
      '',
    ]);
    expect(f.store.addMemberResults.value).toEqual([]);
    await settle();
    expect(f.store.memberList.value).toEqual([{ id: 'u1' }]);
  });
});

describe('the add-member search', () => {
  test('every keystroke searches; members are never offered; clearing sends nothing', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.memberList.value = [{ id: 'u2', name: 'Al' }];
    f.routes.set('GET /api/v1/users', {
      body: {
        users: [
          { id: 'u2', name: 'Al' },
          { id: 'u5', name: 'Alma' },
        ],
      },
    });
    await searchAddMember(f.store, 'a');
    await searchAddMember(f.store, 'al');
    expect(paths(f)).toEqual(['GET /api/v1/users?q=a', 'GET /api/v1/users?q=al']);
    expect(f.store.addMemberResults.value).toEqual([{ id: 'u5', name: 'Alma' }]);

    await searchAddMember(f.store, '');
    expect(f.requests).toHaveLength(2);
    expect(f.store.addMemberResults.value).toEqual([]);
  });

  test('a failed search empties the results; a slower answer for older text is dropped', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.addMemberResults.value = [{ id: 'x' }];
    f.routes.set('GET /api/v1/users', { fail: true });
    await searchAddMember(f.store, 'a');
    expect(f.store.addMemberResults.value).toEqual([]);

    let release!: () => void;
    f.routes.set('GET /api/v1/users', { body: { users: [{ id: 'old' }] }, gate: new Promise((r) => (release = r)) });
    const slow = searchAddMember(f.store, 'b');
    f.routes.set('GET /api/v1/users', { body: { users: [{ id: 'new' }] } });
    await searchAddMember(f.store, 'bo');
    release();
    await slow;
    expect(f.store.addMemberResults.value).toEqual([{ id: 'new' }]);
  });
});

describe('rename and description', () => {
  function editing() {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.currentChannel.value = channel('c1', { name: 'team', description: 'old' });
    f.store.channels.value = [channel('c1', { name: 'team', description: 'old' }), channel('c2')];
    return f;
  }

  test('a name of only spaces sends nothing and keeps the editor open', async () => {
    const f = editing();
    startRename(f.store);
    f.store.nameDraft.value = '   ';
    await renameChannel(f.store);
    expect(f.requests).toEqual([]);
    expect(f.store.editingName.value).toBe(true);
  });

  test.each([
    ['a success renames both copies', 200, 'crew'],
    ['a refusal changes nothing', 403, 'team'],
  ])('%s and closes the editor', async (_n, status, shown) => {
    const f = editing();
    startRename(f.store);
    f.store.nameDraft.value = '  crew ';
    f.routes.set('PATCH /api/v1/channels/c1', { status });
    await renameChannel(f.store);
    expect(f.requests[0].body).toBe('{"name":"crew"}');
    expect(f.store.currentChannel.value?.name).toBe(shown);
    expect(f.store.channels.value.map((c) => c.name)).toEqual([shown, 'c2']);
    expect(f.store.editingName.value).toBe(false);
  });

  test('an empty description is saved and clears it', async () => {
    const f = editing();
    startDescription(f.store);
    expect(f.store.descriptionDraft.value).toBe('old');
    f.store.descriptionDraft.value = '  \n ';
    f.routes.set('PATCH /api/v1/channels/c1', {});
    await saveDescription(f.store);
    expect(f.requests[0].body).toBe('{"description":""}');
    expect(f.store.currentChannel.value?.description).toBe('');
    expect(f.store.channels.value[0].description).toBe('');
    expect(f.store.editingDescription.value).toBe(false);
  });

  test('a jump to another channel closes the panel, so an open editor never saves there', async () => {
    const f = editing();
    f.store.settingsOpen.value = true;
    startRename(f.store);
    f.store.nameDraft.value = 'crew';
    await selectChannel(f.store, f.store.channels.value[0]);
    expect(f.store.settingsOpen.value).toBe(true);
    await selectChannel(f.store, f.store.channels.value[1]);
    expect(f.store.settingsOpen.value).toBe(false);
    openSettings(f.store);
    expect([f.store.editingName.value, f.store.currentChannel.value?.id]).toEqual([false, 'c2']);
  });
});

describe('leaving', () => {
  test('leaving the only channel leaves no channel current', async () => {
    const f = fixture({ userInfo: { id: 'a', user_id: 'me' } });
    showChannel(f, 'c1', [{ seq: 1, channel_id: 'c1' }]);
    f.store.settingsOpen.value = true;
    f.store.pinnedMessages.value = [{ seq: 1, sender_name: 'bob', content: 'rules' }];
    f.store.pinnedSeqs.value = new Set([1]);
    f.routes.set('DELETE /api/v1/members/c1', {});
    await leaveCurrentChannel(f.store);
    expect(f.requests[0].line).toBe('DELETE http://svc/api/v1/members/c1');
    expect(f.requests[0].body).toBe('{"user_id":"me"}');
    expect(f.store.channels.value).toEqual([]);
    expect(f.store.currentChannel.value).toBeNull();
    expect(f.store.messages.value).toEqual([]);
    expect(f.store.settingsOpen.value).toBe(false);
    // The pinned bar of the channel left goes with it.
    expect(f.store.pinnedMessages.value).toEqual([]);
    expect(f.store.pinnedSeqs.value.size).toBe(0);
  });

  test('after a success the first remaining channel opens', async () => {
    const f = fixture();
    f.store.channels.value = [channel('c0'), channel('c1')];
    f.store.currentChannel.value = channel('c1');
    f.routes.set('DELETE /api/v1/members/c1', {});
    await leaveCurrentChannel(f.store);
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c0']);
    expect(f.store.currentChannel.value?.id).toBe('c0');
  });

  test('text typed for the channel left is neither lost nor put into the channel opened after it', async () => {
    const f = fixture({ userInfo: { id: 'me' } });
    f.routes.set('GET /api/v1/channels/c0/messages', { body: { messages: [] } });
    f.store.channels.value = [channel('c0'), channel('p1', { type: 'private' })];
    f.store.currentChannel.value = channel('p1', { type: 'private' });
    f.store.composerText.value = 'bye all';
    let answer = () => undefined as void;
    f.routes.set('DELETE /api/v1/members/p1', { gate: new Promise<void>((r) => (answer = r)) });
    const leaving = leaveCurrentChannel(f.store);
    // The service tells of the departure before it answers the request.
    onChannelInfo(f.store, { id: 'p1', type: 'private', members: [{ id: 'u2' }] });
    answer();
    await leaving;
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c0']);
    expect(f.store.currentChannel.value).toBeNull();
    expect(f.store.composerText.value).toBe('bye all');
  });

  test.each<[string, { status?: number; fail?: boolean }, string]>([
    ['a refusal keeps the channel and says so', { status: 403 }, LEAVE_REFUSED],
    ['no answer keeps the channel and says nothing', { fail: true }, ''],
  ])('%s', async (_n, route, error) => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.settingsOpen.value = true;
    f.routes.set('DELETE /api/v1/members/c1', route);
    await leaveCurrentChannel(f.store);
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c1']);
    expect(f.store.currentChannel.value?.id).toBe('c1');
    expect(f.store.settingsOpen.value).toBe(true);
    expect(f.store.leaveError.value).toBe(error);
  });

  test('a declined confirmation sends nothing', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.env.page.confirm = () => false;
    await leaveCurrentChannel(f.store);
    expect(f.requests).toEqual([]);
  });
});
