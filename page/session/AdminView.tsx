export interface AdminViewProps {
  apiKey: string;
  serverUrl: string;
  onBack: () => void;
}

// FIXME: stand-in until the admin approvals view lands; only the way back works.
export function AdminView({ onBack }: AdminViewProps) {
  return (
    <div class="admin">
      <div class="header">
        <button type="button" class="back" onClick={onBack}>
          ← Back to Chat
        </button>
      </div>
    </div>
  );
}
