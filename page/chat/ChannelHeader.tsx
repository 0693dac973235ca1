// The bar above the timeline: the current channel and the view's toggles.
import { toggleMute } from './attention';
import { dmDisplayName } from './channels';
import { isMuted, type ChatStore } from './store';
import { openSearch } from '../tools/search/search';
import { namedButton } from './format/controls';

export interface ChannelHeaderProps {
  store: ChatStore;
  onLogout: () => void;
  /** Opens the channel settings, when that tool is present. */
  onSettings?: () => void;
}

export function ChannelHeader({ store, onLogout, onSettings }: ChannelHeaderProps) {
  const current = store.currentChannel.value;
  const panelOpen = store.onlinePanelOpen.value;
  const muted = current != null && isMuted(store, current.id);
  const muteLabel = muted ? 'Unmute channel' : 'Mute channel';
  return (
    <header class="chat-header">
      {!store.sidebarOpen.value && (
        <button
          {...namedButton('Show sidebar')}
          class="icon-btn"
          onClick={() => (store.sidebarOpen.value = true)}
        >
          ☰
        </button>
      )}
      {current == null ? (
        <h2>Select a channel</h2>
      ) : current.type === 'dm' ? (
        <>
          <span class="channel-mark" aria-hidden="true">
            💬
          </span>
          <h2>{dmDisplayName(store, current)}</h2>
        </>
      ) : (
        <>
          <span class="channel-mark" aria-hidden="true">
            #
          </span>
          {onSettings ? (
            <button class="channel-name-btn" onClick={onSettings}>
              {current.name}
            </button>
          ) : (
            <h2>{current.name}</h2>
          )}
          {current.description && <span class="channel-desc">{current.description}</span>}
        </>
      )}
      <div class="header-spacer" />
      <button
        {...namedButton('Search (Ctrl+K)')}
        class="icon-btn"
        onClick={() => openSearch(store)}
      >
        🔍
      </button>
      {current != null && (
        <button
          class={muted ? 'icon-btn mute-toggle active-toggle' : 'icon-btn mute-toggle'}
          title={muteLabel}
          aria-label={muteLabel}
          aria-pressed={muted}
          onClick={() => toggleMute(store, current.id)}
        >
          {muted ? '🔇' : '🔈'}
        </button>
      )}
      <button
        {...namedButton('Online users')}
        class={panelOpen ? 'icon-btn active-toggle' : 'icon-btn'}
        aria-pressed={panelOpen}
        onClick={() => (store.onlinePanelOpen.value = !panelOpen)}
      >
        👥
      </button>
      {current != null && current.type !== 'dm' && onSettings && (
        <button {...namedButton('Manage group')} class="icon-btn" onClick={onSettings}>
          ✏️
        </button>
      )}
      <button {...namedButton('Log out')} class="icon-btn mobile-logout" onClick={onLogout}>
        🚪
      </button>
    </header>
  );
}
