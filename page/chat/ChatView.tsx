// The main view once logged in: owns the chat store for its lifetime.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLifetime } from '../app/lifetime';
import { detectDesktopShell, hasHostGlobal } from '../session/host';
import type { PushContext } from '../session/push';
import type { PushBanner, PushBell } from '../session/PushControls';
import { dragLeave, dragOver, drop, shellFilesDropped } from '../tools/attachments/attachments';
import { DropOverlay } from '../tools/attachments/DropOverlay';
import { loadBlockedUsers } from '../tools/block/blocking';
import { Composer } from '../tools/composer/Composer';
import { ContextMenu } from '../tools/menu/ContextMenu';
import { loadMembers, openSettings } from '../tools/settings/members';
import { focusComposer, lazyComponent } from '../tools/lazy';
import { loadPinsAfterSelect } from '../tools/pins/pins';
import { SelectBar } from '../tools/select/SelectBar';
import { BotPanel, ForwardPanel, GroupInfo, PinBanner, SearchDialog, ThreadPanel } from '../tools/tool-panels';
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

function writeStored(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Storage full or refused: the choice holds for this session only.
  }
}

interface PushUi {
  push: PushContext;
  Bell: typeof PushBell;
  Banner: typeof PushBanner;
}

const OnlinePanel = lazyComponent(() => import('./OnlinePanel').then((m) => m.OnlinePanel));

export function ChatView(props: ChatViewProps) {
  const lifetime = useLifetime();
  const live = useRef(props);
  live.current = props;

  const [store] = useState(() => {
    let api: Api | null = null;
    const page = browserPage();
    const notify = page.notify;
    // A notification may be clicked after the view has gone (logout, the admin view): it then
    // only brings the window up.
    page.notify = (title, body, tag, onClick) => notify(title, body, tag, lifetime.guard(onClick));
    // An answer that fails after the view has gone tells nobody.
    page.alert = lifetime.guard(page.alert);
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
      page,
      readStored,
      writeStored,
    });
    // A view made while the connection is away (back from the admin view) says so until it is back.
    if (!props.client.authenticated) created.connectionStatus.value = 'reconnecting';
    // A settled selection loads the channel's pins, then its member list (the composer offers
    // its people as mentions).
    loadPinsAfterSelect(created);
    created.internal.afterSelect.push(() => void loadMembers(created));
    lifetime.onDispose(() => (created.internal.gone = true));
    return created;
  });
  // Push is fetched after the start and only where it can work: the desktop shell's web view
  // serves no worker script, so there the controls never appear.
  const [pushUi, setPushUi] = useState<PushUi | null>(null);

  useEffect(() => {
    // The unread total and the blink in the title are this view's: the page's own title comes
    // back when the view goes (logout, the admin view).
    const pageTitle = document.title;
    lifetime.onDispose(() => {
      document.title = pageTitle;
    });
    // Push first, but nothing below waits for it.
    if (!detectDesktopShell()) {
      import('../session/PushControls').then(
        (m) => {
          if (lifetime.disposed) return;
          const push = m.createPushContext(m.browserPushEnv(store.env.page.alert));
          setPushUi({ push, Bell: m.PushBell, Banner: m.PushBanner });
          void m.startPush(store, push);
        },
        (err: unknown) => console.warn('[push] could not load:', err),
      );
    }
    if (typeof navigator !== 'undefined' && navigator.serviceWorker) {
      lifetime.listen<MessageEvent>(navigator.serviceWorker, 'message', (e) => onWorkerMessage(store, e.data));
    }
    if (typeof Notification !== 'undefined' && Notification.permission === 'default') {
      Notification.requestPermission().catch(() => undefined);
    }
    void loadBlockedUsers(store);
    lifetime.listen<KeyboardEvent>(document, 'keydown', (e) => handleDocumentKey(store, e));
    // WebKit also sends the document a "click" for the right button, which would close the
    // menu that button has just opened.
    lifetime.listen<MouseEvent>(document, 'click', (e) => {
      if (e.button === 0) handleDocumentClick(store, e.target);
    });
    lifetime.listen(document, 'visibilitychange', () => {
      if (document.visibilityState === 'visible') resetAttention(store);
    });
    registerChatHandlers(store, (event, fn) => lifetime.on(props.client, event as 'message', fn));
    // The desktop shell hands over files dropped on its window this way.
    lifetime.listen<CustomEvent>(window, 'tindrel-files', (e) => void shellFilesDropped(store, e.detail));
    props.client.listChannels();
  }, [store, lifetime, props.client]);

  // Keyboard focus follows a channel choice into the composer once it is shown.
  const toComposer = () => lifetime.setTimeout(focusComposer, 0);

  const filesBase = props.serverUrl || (typeof location !== 'undefined' ? location.origin : '');
  const layoutClass = hasHostGlobal() ? 'chat-layout desktop-shell' : 'chat-layout';
  return (
    <div
      class={layoutClass}
      onDragOver={(e) => dragOver(store, e)}
      onDragLeave={(e) => dragLeave(store, e)}
      onDrop={(e) => void drop(store, e)}
    >
      {/* The overlays, each on its own layer, come before the sidebar. */}
      <DropOverlay store={store} />
      {store.searchOpen.value && <SearchDialog store={store} />}
      {store.forwardMessages.value && <ForwardPanel store={store} />}
      {store.botsOpen.value && <BotPanel store={store} />}
      {store.createChannelOpen.value && <CreateChannelDialog store={store} />}
      <Sidebar
        store={store}
        onLogout={props.onLogout}
        onAdmin={props.onAdmin}
        onChosen={toComposer}
        userControls={pushUi && <pushUi.Bell store={store} push={pushUi.push} />}
      />
      {store.dmDialogOpen.value && <NewDmDialog store={store} />}
      <main class="chat-main">
        <ChannelHeader store={store} onLogout={props.onLogout} onSettings={() => openSettings(store)} />
        <div class="chat-body">
          {pushUi && <pushUi.Banner store={store} push={pushUi.push} />}
          {store.pinnedMessages.value.length > 0 && <PinBanner store={store} />}
          <Timeline store={store} filesBase={filesBase} />
          {store.contextMenu.value && <ContextMenu store={store} menu={store.contextMenu.value} />}
          {store.selectMode.value && <SelectBar store={store} />}
          {store.actionNotice.value && (
            <div class="action-notice" role="status">
              {store.actionNotice.value}
            </div>
          )}
          {store.onlinePanelOpen.value && <OnlinePanel store={store} />}
          {store.threadOpen.value && <ThreadPanel store={store} />}
        </div>
        {store.currentChannel.value && <Composer store={store} />}
      </main>
      {store.settingsOpen.value && store.currentChannel.value && <GroupInfo store={store} />}
    </div>
  );
}
