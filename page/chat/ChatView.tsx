// The main view once logged in: owns the chat store for its lifetime.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLifetime } from '../app/lifetime';
import { hasHostGlobal } from '../session/host';
import { dragLeave, dragOver, drop } from '../tools/attachments/attachments';
import { DropOverlay } from '../tools/attachments/DropOverlay';
import { Composer } from '../tools/composer/Composer';
import { loadMembers, openSettings } from '../tools/settings/members';
import { loadPinsAfterSelect } from '../tools/pins/pins';
import { BotPanel, GroupInfo, PinBanner, SearchDialog } from '../tools/tool-panels';
import { handleDocumentClick, handleDocumentKey } from '../tools/composer/document-keys';
import { Api } from '../wire/api';
import type { RealtimeClient } from '../wire/realtime-client';
import { browserPage, resetAttention } from './attention';
import { ChannelHeader } from './ChannelHeader';
import { CreateChannelDialog, NewDmDialog } from './dialogs';
import { onWorkerMessage, registerChatHandlers } from './handlers';
import type { Fields } from './message';
import { Sidebar } from './Sidebar';
import { createChatStore } from './store';
import { Timeline } from './Timeline';

export interface ChatViewProps {
  client: RealtimeClient;
  userInfo: object;
  serverUrl: string;
  apiKey: string;
  onLogout: () => void;
  onAdmin?: () => void;
}

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function ChatView(props: ChatViewProps) {
  const lifetime = useLifetime();
  const live = useRef(props);
  live.current = props;
  const rootRef = useRef<HTMLDivElement>(null);

  const [store] = useState(() => {
    let api: Api | null = null;
    const created = createChatStore({
      client: props.client,
      session: () => ({
        userInfo: (live.current.userInfo ?? {}) as Fields,
        serverUrl: live.current.serverUrl,
        apiKey: live.current.apiKey,
      }),
      api: () => {
        const { serverUrl, apiKey } = live.current;
        if (!api || api.serverUrl !== serverUrl || api.apiKey !== apiKey) api = new Api({ serverUrl, apiKey });
        return api;
      },
      setTimeout: (fn, ms) => lifetime.setTimeout(fn, ms),
      setInterval: (fn, ms) => lifetime.setInterval(fn, ms),
      now: () => Date.now(),
      page: browserPage(),
      readStored,
    });
    // The member list follows the selection: the composer offers its people as mentions.
    created.internal.afterSelect.push(() => void loadMembers(created));
    return created;
  });

  useEffect(() => {
    if (typeof Notification !== 'undefined' && Notification.permission === 'default') {
      Notification.requestPermission().catch(() => undefined);
    }
    lifetime.listen<KeyboardEvent>(document, 'keydown', (e) => handleDocumentKey(store, e));
    lifetime.listen<MouseEvent>(document, 'click', (e) => handleDocumentClick(store, e.target));
    lifetime.listen(document, 'visibilitychange', () => {
      if (document.visibilityState === 'visible') resetAttention(store);
    });
    if (typeof navigator !== 'undefined' && navigator.serviceWorker) {
      lifetime.listen<MessageEvent>(navigator.serviceWorker, 'message', (e) => onWorkerMessage(store, e.data));
    }
    registerChatHandlers(store, (event, fn) => lifetime.on(props.client, event as 'message', fn));
    loadPinsAfterSelect(store);
    props.client.listChannels();
  }, [store, lifetime, props.client]);

  // Keyboard focus follows a channel choice into the composer once it is shown.
  const focusComposer = () =>
    lifetime.setTimeout(() => rootRef.current?.querySelector<HTMLElement>('.message-input')?.focus(), 0);

  const filesBase = props.serverUrl || (typeof location !== 'undefined' ? location.origin : '');
  const layoutClass = hasHostGlobal() ? 'chat-layout desktop-shell' : 'chat-layout';
  return (
    <div
      class={layoutClass}
      ref={rootRef}
      onDragOver={(e) => dragOver(store, e)}
      onDragLeave={(e) => dragLeave(store, e)}
      onDrop={(e) => void drop(store, e)}
    >
      {store.createChannelOpen.value && <CreateChannelDialog store={store} />}
      <Sidebar store={store} onLogout={props.onLogout} onAdmin={props.onAdmin} onChosen={focusComposer} />
      {store.dmDialogOpen.value && <NewDmDialog store={store} />}
      <main class="chat-main">
        <ChannelHeader store={store} onLogout={props.onLogout} onSettings={() => openSettings(store)} />
        <div class="chat-body">
          {store.pinnedMessages.value.length > 0 && <PinBanner store={store} />}
          <Timeline store={store} filesBase={filesBase} />
        </div>
        {store.currentChannel.value && <Composer store={store} />}
      </main>
      {store.searchOpen.value && <SearchDialog store={store} />}
      <DropOverlay store={store} />
      {store.settingsOpen.value && store.currentChannel.value && <GroupInfo store={store} />}
      {store.botsOpen.value && <BotPanel store={store} />}
    </div>
  );
}
