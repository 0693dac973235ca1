// The channel list, the user's card and the user id.
import type { ComponentChildren } from 'preact';
import { Avatar } from './format';
import {
  copyUserId,
  dmChannels,
  dmDisplayName,
  groupChannels,
  openDmDialog,
  selectChannel,
  toggleCreateChannel,
} from './channels';
import { isMuted, type ChannelRecord, type ChatStore } from './store';
import { namedButton } from './format/controls';
import { asId, asText, entryOf } from '../wire/values';

export interface SidebarProps {
  store: ChatStore;
  onLogout: () => void;
  onAdmin?: () => void;
  /** Called after a channel was chosen from the list (focus moves to the composer). */
  onChosen: () => void;
  /** Controls placed first among the user's buttons (the push bell). */
  userControls?: ComponentChildren;
}

function Badge({ unread, members }: { unread: number; members?: number }) {
  if (unread > 0) return <span class="unread-badge">{unread}</span>;
  if (members !== undefined && members > 0) return <span class="member-count">{members}</span>;
  return null;
}

export function Sidebar({ store, onLogout, onAdmin, onChosen, userControls }: SidebarProps) {
  const channels = store.channels.value;
  const current = store.currentChannel.value;
  const unread = store.unreadCounts.value;
  const { userInfo } = store.env.session();
  const userName = asText(userInfo.user_name);
  const avatar = asText(userInfo.avatar);
  const connected = store.connectionStatus.value === 'connected';
  const groups = groupChannels(channels);
  const dms = dmChannels(channels);
  const choose = (c: ChannelRecord) => {
    void selectChannel(store, c);
    onChosen();
  };
  // A group shows whether it is muted and, with nothing unread, its member count.
  const item = (c: ChannelRecord, icon: string, name: unknown, group?: true) => {
    const n = entryOf(unread, c.id) ?? 0;
    return (
      <button key={String(c.id)} class={current?.id === c.id ? 'channel-item active' : 'channel-item'} onClick={() => choose(c)}>
        <span class="channel-icon" aria-hidden="true">
          {icon}
        </span>
        <span class={'channel-name channel-label' + (n > 0 ? ' channel-unread' : '')}>{name as string}</span>
        {group && isMuted(store, c.id) && (
          <span class="muted-icon" title="Muted">
            🔇
          </span>
        )}
        <Badge unread={n} members={group && c.member_count} />
      </button>
    );
  };

  return (
    <aside class={store.sidebarOpen.value ? 'sidebar' : 'sidebar hidden'} aria-label="Channels">
      <div class="sidebar-header">
        <span class="brand">
          🤖 <span class="brand-name">tindrel</span>
        </span>
        <button
          {...namedButton('Hide sidebar')}
          class="sidebar-close"
          onClick={() => (store.sidebarOpen.value = false)}
        >
          ✕
        </button>
      </div>

      <div class="user-info">
        <Avatar name={userName} url={avatar} />
        <div class="user-details">
          <div class="user-name">{userName}</div>
          <div class="user-status">
            <span class={connected ? 'status-dot online' : 'status-dot'} />
            {connected ? 'Online' : 'Reconnecting...'}
          </div>
        </div>
        <div class="user-actions">
          {userControls}
          <button
            {...namedButton('My Bots')}
            class="icon-btn"
            onClick={() => (store.botsOpen.value = true)}
          >
            🤖
          </button>
          {onAdmin && (
            <button {...namedButton('Admin Panel')} class="icon-btn" onClick={onAdmin}>
              ⚙️
            </button>
          )}
          <button {...namedButton('Log out')} class="logout-btn" onClick={onLogout}>
            🚪
          </button>
        </div>
      </div>

      <div class="channels-header">
        <span>Groups</span>
        <button
          {...namedButton('New channel')}
          onClick={() => toggleCreateChannel(store)}
        >
          +
        </button>
      </div>
      <div class="channel-list">
        {groups.map((c) => item(c, c.type === 'private' ? '🔒' : '#', c.name, true))}
      </div>

      <div class="channels-header">
        <span>Direct Messages</span>
        <button {...namedButton('New DM')} onClick={() => openDmDialog(store)}>
          +
        </button>
      </div>
      <div class="channel-list">
        {dms.length === 0 && <div class="no-dms">No DMs yet</div>}
        {dms.map((c) => item(c, '💬', dmDisplayName(store, c)))}
      </div>

      <div class="user-id-section">
        <span>Your ID:</span>
        <code class="user-id-value" title="Click to copy" onClick={() => copyUserId(store)}>
          {asId(userInfo.user_id) ?? ''}
        </code>
      </div>
    </aside>
  );
}
