// The panel at the right of the timeline: the current channel's members by status.
import { Avatar, lastSeenText } from './format';
import { groupMembers } from './online';
import type { ChatStore } from './store';

const HEADER_CLASS = {
  online: 'online-header',
  idle: 'online-header idle-header',
  offline: 'online-header offline-header',
} as const;

export function OnlinePanel({ store }: { store: ChatStore }) {
  const members = store.channelMembers.value;
  const groups = groupMembers(members, store.presenceByUser.value);
  const nowMs = Date.now();
  return (
    <aside class="online-panel" aria-label="Online users">
      {members.length === 0 && <div class="online-empty">No members</div>}
      {groups.map((g) => (
        <section class="online-group" key={g.group}>
          <h3 class={HEADER_CLASS[g.group]}>{g.title}</h3>
          {g.members.map((m) => {
            const seen = g.group === 'online' ? '' : lastSeenText(m.lastSeen, nowMs);
            return (
              <div class="online-user" key={m.key}>
                <Avatar name={m.name} url={m.avatar} class="small" />
                <div class="online-user-info">
                  <span class="online-name">{m.name}</span>
                  {seen && <span class="last-seen-text">{seen}</span>}
                </div>
                <span class={`presence-dot ${g.group}`} />
              </div>
            );
          })}
        </section>
      ))}
    </aside>
  );
}
