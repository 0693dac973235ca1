import type { RealtimeClient } from '../wire/realtime-client';
import type { AuthOkBody } from '../wire/frame';

export interface ChatViewProps {
  client: RealtimeClient;
  userInfo: AuthOkBody;
  serverUrl: string;
  apiKey: string;
  onLogout: () => void;
  onAdmin?: () => void;
}

// FIXME: stand-in until the chat view lands; it shows who is logged in and offers logout.
export function ChatView({ userInfo, onLogout, onAdmin }: ChatViewProps) {
  return (
    <div class="chat-layout">
      <div class="user-info">
        <span class="user-name">{userInfo.user_name}</span>
        {onAdmin && (
          <button type="button" title="Admin Panel" onClick={onAdmin}>
            ⚙️
          </button>
        )}
        <button type="button" class="logout-btn" title="Log out" onClick={onLogout}>
          Log out
        </button>
      </div>
    </div>
  );
}
