// The current channel's member list and the opening of its settings panel. Kept out of the
// panel's own chunk: the list is loaded on every selection for the composer's mentions.
import type { ChatStore } from '../../chat/store';

/** Loads `memberList` for the current channel; an answer for a channel left meanwhile is dropped. */
// Loads answer in any order: only the last one asked for may set the list.
let asked = 0;

/** A `quiet` load refreshes the rows in place instead of standing "Loading members..." in for them. */
export async function loadMembers(store: ChatStore, quiet?: boolean): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel) return;
  const turn = ++asked;
  store.membersLoading.value = !quiet;
  try {
    const answer = await store.env.api().getMembers(channel.id);
    if (answer.ok && turn === asked && store.currentChannel.value?.id === channel.id) store.memberList.value = answer.data;
  } catch (err) {
    console.log('Failed to load members:', err);
  } finally {
    store.membersLoading.value = false;
  }
}

export function openSettings(store: ChatStore): void {
  if (!store.currentChannel.value) return;
  store.settingsOpen.value = true;
  store.editingName.value = false;
  store.editingDescription.value = false;
  store.selectedMemberId.value = null;
  store.addMemberQuery.value = '';
  store.addMemberResults.value = [];
  store.leaveError.value = '';
  void loadMembers(store);
}

export function closeSettings(store: ChatStore): void {
  store.settingsOpen.value = false;
  store.editingName.value = false;
  store.editingDescription.value = false;
  store.selectedMemberId.value = null;
  store.leaveError.value = '';
}
