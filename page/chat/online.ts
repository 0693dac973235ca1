// The online panel's grouping of the current channel's members by status.
import type { MemberRecord, Presence } from './store';
import { asText, entryOf, isFilled, isId } from '../wire/values';

export type PresenceGroup = 'online' | 'idle' | 'offline';

export interface ShownMember {
  key: string;
  name: string;
  avatar: string;
  /** Unix seconds, as the member record or the latest presence event gives it. */
  lastSeen: unknown;
}

export interface MemberGroup {
  group: PresenceGroup;
  /** "Online — 2", "Idle — 1", "Offline — 3". */
  title: string;
  members: ShownMember[];
}

const GROUP_TITLES: Record<PresenceGroup, string> = { online: 'Online', idle: 'Idle', offline: 'Offline' };

function groupOf(status: unknown): PresenceGroup | null {
  if (status === 'online') return 'online';
  if (status === 'away') return 'idle';
  if (status === undefined || status === null || status === '' || status === 'offline') return 'offline';
  // Any other status (an owner marker, say) is not listed.
  return null;
}

function shownName(m: MemberRecord): string {
  if (isFilled(m.name)) return m.name;
  if (isFilled(m.user_name)) return m.user_name;
  return 'Unknown';
}

/**
 * Members in their order, split into the groups that have any. A presence event newer than the
 * member list decides the member's status and last-seen time, so the panel follows people
 * coming and going while it is open.
 */
export function groupMembers(members: MemberRecord[], presence: Record<string, Presence> = {}): MemberGroup[] {
  const groups: Record<PresenceGroup, ShownMember[]> = { online: [], idle: [], offline: [] };
  members.forEach((m, i) => {
    const id = isId(m.id) ? String(m.id) : '';
    // Only members the panel lists at all follow the presence events.
    if (!groupOf(m.status)) return;
    const live = id ? entryOf(presence, id) : undefined;
    const group = groupOf(live ? live.status : m.status);
    if (!group) return;
    groups[group].push({
      key: id || `#${i}`,
      name: shownName(m),
      avatar: asText(m.avatar),
      lastSeen: live ? live.last_seen : m.last_seen,
    });
  });
  return (['online', 'idle', 'offline'] as const)
    .filter((g) => groups[g].length > 0)
    .map((g) => ({ group: g, title: `${GROUP_TITLES[g]} — ${groups[g].length}`, members: groups[g] }));
}
