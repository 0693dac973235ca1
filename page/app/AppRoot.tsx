import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { RealtimeClient } from '../wire/realtime-client';
import { wsAddress } from '../wire/address';
import type { AuthOkBody } from '../wire/frame';
import { lazyComponent, linkStylesheet, whenIdle } from '../tools/lazy';
import { LoginView } from '../session/LoginView';
import chatSheet from '../styles/chat-view.css?url';
import { credentialsForPage, KEY_SERVER, type Credentials } from '../session/credentials';
import { authFailure, networkErrorText, viewFor } from '../session/session-logic';

export interface AppRootProps {
  /** Where the key lives; decided from where the page runs unless given. */
  credentials?: Credentials;
  /** Makes the session's realtime client; tests hand in one over a fake socket. */
  createClient?: (url: string) => RealtimeClient | Promise<RealtimeClient>;
}

// The realtime client and its codec are a chunk of their own, which the login view does not
// need: fetched with the chat view, and at the latest when a login starts.
const loadClient = () => import('../wire/realtime-client');
const newClient = (url: string) => loadClient().then((m) => new m.RealtimeClient(url));

const AdminView = lazyComponent(() => import('../session/AdminView').then((m) => m.AdminView));
// The chat view and everything it uses arrive after the login view: fetched while the login
// view is idle, and at once when a login starts.
// Its stylesheet is linked beside it: the document's holds only what the login view needs.
const ChatView = lazyComponent(() =>
  Promise.all([import('../chat/ChatView').then((m) => m.ChatView), linkStylesheet(chatSheet)]).then(([view]) => view),
);

function preloadChat() {
  ChatView.preload().catch((err: unknown) => console.log('[chat] view load error:', err));
  loadClient().catch(() => {}); // the login that needs it reports its failure
}

/** The page's root: owns the session and shows exactly one view. */
export function AppRoot({ credentials = credentialsForPage(), createClient = newClient }: AppRootProps) {
  const [connected, setConnected] = useState(false);
  const [adminOpen, setAdminOpen] = useState(false);
  const [client, setClient] = useState<RealtimeClient | null>(null);
  const [userInfo, setUserInfo] = useState<AuthOkBody | null>(null);
  const [error, setError] = useState('');
  const [serverUrl, setServerUrl] = useState('');
  const [apiKey, setApiKey] = useState('');
  // The live client, read by its own callbacks: one that has been replaced must not
  // change the session behind the user's back.
  const current = useRef<RealtimeClient | null>(null);
  // The login whose client is being made; a later login or a logout takes its place.
  const starting = useRef<object | null>(null);

  useEffect(() => whenIdle(preloadChat), []);

  const onLogin = useCallback(
    (server: string, key: string) => {
      // A pasted address often brings a space along, which no connection survives.
      server = server.trim();
      preloadChat();
      setError('');
      setServerUrl(server);
      setApiKey(key);
      // A client left over from an earlier attempt would keep reconnecting with the old
      // key and its callbacks; end it before starting the next.
      current.current?.disconnect();
      current.current = null;
      const attempt = {};
      starting.current = attempt;
      Promise.resolve(createClient(wsAddress(server))).then(
        (next) => {
          if (starting.current !== attempt) return;
          starting.current = null;
          current.current = next;
          setClient(next);
          const live = () => current.current === next;
          next
            .on('connected', (info) => {
              if (!live()) return;
              setUserInfo(info);
              setConnected(true);
            })
            .on('authError', (body) => {
              if (!live()) return;
              const failure = authFailure(body);
              // A refused key stays refused: reconnecting with it would only be refused again,
              // for ever. The login view says why, and a new login starts a new client.
              next._intentionalClose = true;
              next.disconnect();
              if (failure.forgetKey) void credentials.removeKey();
              setError(failure.error);
              setConnected(false);
            })
            // The chat view stays while the client mends the connection.
            .on('disconnected', () => {});
          next.connect(key);
        },
        // The client's chunk did not arrive (the page's server went away): the login view
        // says so, and the next login asks for the chunk again (a browser may answer that
        // from its record of the failure until the page is reloaded).
        (err: unknown) => {
          if (starting.current !== attempt) return;
          starting.current = null;
          console.log('[session] client load error:', err);
          setError(networkErrorText(err));
        },
      );
    },
    [createClient, credentials],
  );

  const onLogout = useCallback(() => {
    starting.current = null;
    const old = current.current;
    if (old) {
      old._intentionalClose = true;
      old.disconnect();
    }
    current.current = null;
    setClient(null);
    setUserInfo(null);
    setConnected(false);
    setError('');
    setServerUrl('');
    setApiKey('');
    localStorage.removeItem(KEY_SERVER);
    void credentials.removeKey();
  }, [credentials]);

  const onAdmin = useCallback(() => setAdminOpen(true), []);
  const onBack = useCallback(() => setAdminOpen(false), []);

  switch (viewFor(connected, adminOpen)) {
    case 'login':
      return <LoginView onLogin={onLogin} error={error} credentials={credentials} />;
    case 'admin':
      return <AdminView apiKey={apiKey} serverUrl={serverUrl} onBack={onBack} />;
    case 'chat':
      return (
        <ChatView
          client={client!}
          userInfo={userInfo!}
          serverUrl={serverUrl}
          apiKey={apiKey}
          onLogout={onLogout}
          onAdmin={onAdmin}
        />
      );
  }
}
