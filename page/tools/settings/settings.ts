// Operations of the channel settings panel ("Group Info"): members and their roles, adding and
// removing people, renaming, the description and leaving. The service decides what each user
// may do; the page shows the outcome through the data it reloads.
import { forgetChannel } from '../../chat/channels';
import type { Fields, Id } from '../../chat/message';
import { sameId, type ChatStore, type MemberRecord, type Signal } from '../../chat/store';
import type { Api, UserRecord } from '../../wire/api';
import { closeSettings, loadMembers } from './members';
import { asText, isId } from '../../wire/values';

export type MemberRole = 'owner' | 'bot' | 'member';

/** The first rule that holds: an admin or the channel's owner, then a bot, else a member. */
export function memberRole(member: MemberRecord): MemberRole {
  if (member.user_type === 'admin' || member.status === 'owner') return 'owner';
  if (member.user_type === 'bot') return 'bot';
  return 'member';
}

/** Whether a member record is the user, by either of the user's ids. */
export function isSelf(member: MemberRecord, userInfo: Fields): boolean {
  return sameId(member.id, userInfo.user_id) || sameId(member.id, userInfo.id);
}

/** The actions a member row unfolds when selected: none for the user's own row. */
export function memberActions(member: MemberRecord, userInfo: Fields): Array<'remove'> {
  return isSelf(member, userInfo) ? [] : ['remove'];
}

export function toggleMember(store: ChatStore, id: Id | undefined): void {
  if (id === undefined) return;
  store.selectedMemberId.value = store.selectedMemberId.value === id ? null : id;
}

export async function removeMember(store: ChatStore, member: MemberRecord): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel || member.id === undefined) return;
  try {
    await store.env.api().removeMember(channel.id, member.id);
  } catch (err) {
    console.log('Failed to remove member:', err);
    return;
  }
  store.selectedMemberId.value = null;
  await loadMembers(store);
}

/** Every keystroke searches; people already in the channel are never offered. */
export async function searchAddMember(store: ChatStore, query: string): Promise<void> {
  store.addMemberQuery.value = query;
  if (query === '') {
    store.addMemberResults.value = [];
    return;
  }
  let found: UserRecord[];
  try {
    found = (await store.env.api().searchUsers(query)).data;
  } catch (err) {
    console.log('Failed to search users:', err);
    found = [];
  }
  // A slower answer for an earlier text must not replace the one for the current text.
  if (store.addMemberQuery.value !== query) return;
  const members = store.memberList.value;
  store.addMemberResults.value = found.filter((u) => isId(u.id) && !members.some((m) => sameId(m.id, u.id)));
}

export async function addMember(store: ChatStore, user: UserRecord): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel || user.id === undefined) return;
  try {
    await store.env.api().addMember(channel.id, user.id);
  } catch (err) {
    console.log('Failed to add member:', err);
    return;
  }
  store.addMemberResults.value = store.addMemberResults.value.filter((u) => !sameId(u.id, user.id));
  await loadMembers(store);
}

/**
 * Sends a rename or a new description of the current channel; only a success changes the page's
 * copies. The editor closes whatever the outcome.
 */
async function saveChannel(
  store: ChatStore,
  change: Parameters<Api['updateChannel']>[1],
  editor: Signal<boolean>,
): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel) return;
  const id = channel.id;
  try {
    if ((await store.env.api().updateChannel(id, change)).ok) {
      const cur = store.currentChannel.value;
      if (cur && cur.id === id) store.currentChannel.value = { ...cur, ...change };
      store.channels.value = store.channels.value.map((c) => (c.id === id ? { ...c, ...change } : c));
    }
  } catch (err) {
    console.log('Failed to update channel:', err);
  }
  editor.value = false;
}

export function startRename(store: ChatStore): void {
  store.nameDraft.value = String(store.currentChannel.value?.name ?? '');
  store.editingName.value = true;
}

export async function renameChannel(store: ChatStore): Promise<void> {
  const name = store.nameDraft.value.trim();
  if (name) await saveChannel(store, { name }, store.editingName);
}

export function startDescription(store: ChatStore): void {
  const d = store.currentChannel.value?.description;
  store.descriptionDraft.value = asText(d);
  store.editingDescription.value = true;
}

export function saveDescription(store: ChatStore): Promise<void> {
  return saveChannel(store, { description: store.descriptionDraft.value.trim() }, store.editingDescription);
}

export const LEAVE_REFUSED = 'This channel could not be left.';

/**
 * Leaves the current channel after a confirmation. Only a success removes it from the list;
 * a refusal keeps it and says so in the panel.
 */
export async function leaveCurrentChannel(store: ChatStore): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel || !store.env.page.confirm('Leave this channel?')) return;
  const self = store.env.session().userInfo;
  const own = (self.user_id ?? self.id) as Id | undefined;
  if (own === undefined) return;
  store.leaveError.value = '';
  let ok: boolean;
  try {
    ok = (await store.env.api().removeMember(channel.id, own)).ok;
  } catch (err) {
    console.log('Failed to leave channel:', err);
    return;
  }
  if (!ok) {
    store.leaveError.value = LEAVE_REFUSED;
    return;
  }
  closeSettings(store);
  forgetChannel(store, channel.id);
}
