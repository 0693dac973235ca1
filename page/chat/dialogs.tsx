// The create-channel and new-DM dialogs.
import type { JSX } from 'preact';
import { chooseDmUser, closeDmDialog, createChannelFromForm, createDirectMessage, suggestDmUsers } from './channels';
import { colorForName, initialOf } from './format';
import type { ChatStore } from './store';
import { closingOverlay, namedButton } from './format/controls';
import { filledOr } from '../wire/values';
import { usePanelFocus } from '../tools/lazy';

const value = (e: JSX.TargetedEvent<HTMLInputElement | HTMLTextAreaElement>) => e.currentTarget.value;

export function CreateChannelDialog({ store }: { store: ChatStore }) {
  const type = store.newChannelType.value;
  const busy = store.creatingChannel.value;
  const name = store.newChannelName.value;
  const label = type === 'private' ? 'Create Group' : 'Create Channel';
  const close = () => (store.createChannelOpen.value = false);
  // The keyboard starts in the name field.
  const nameRef = usePanelFocus<HTMLLabelElement>();
  return (
    <div class="search-overlay" {...closingOverlay(close)}>
      <form
        class="create-channel-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="cc-title"
        onSubmit={(e) => {
          e.preventDefault();
          void createChannelFromForm(store);
        }}
      >
        <div class="cc-header">
          <h3 id="cc-title">{label}</h3>
          <button {...namedButton('Close')} class="cc-close" onClick={close}>
            ✕
          </button>
        </div>
        <label ref={nameRef}>
          Name
          <input
            id="cc-name"
            required
            placeholder="e.g. design-team"
            value={name}
            onInput={(e) => (store.newChannelName.value = value(e))}
          />
        </label>
        <div class="cc-field">
          <span id="cc-type">Type</span>
          <div class="type-toggle" role="radiogroup" aria-labelledby="cc-type">
            {(['public', 'private'] as const).map((t) => (
              <label key={t} class={type === t ? 'type-option selected' : 'type-option'}>
                <input
                  type="radio"
                  name="ch-type"
                  value={t}
                  checked={type === t}
                  onChange={() => (store.newChannelType.value = t)}
                />
                {t === 'public' ? '🌐 Public' : '🔒 Private'}
              </label>
            ))}
          </div>
        </div>
        <label>
          <span>
            Description <span class="cc-optional">(optional)</span>
          </span>
          <textarea
            id="cc-desc"
            rows={3}
            placeholder="What's this group about?"
            value={store.newChannelDescription.value}
            onInput={(e) => (store.newChannelDescription.value = value(e))}
          />
        </label>
        <button type="submit" class="create-btn" disabled={!name.trim() || busy}>
          {busy ? 'Creating...' : label}
        </button>
      </form>
    </div>
  );
}

export function NewDmDialog({ store }: { store: ChatStore }) {
  const busy = store.dmCreating.value;
  const userId = store.dmUserId.value;
  const suggestions = store.dmSuggestions.value;
  const ref = usePanelFocus<HTMLDivElement>();
  const close = () => closeDmDialog(store);
  return (
    <div class="modal-overlay" {...closingOverlay(close)}>
      <div ref={ref} class="modal" role="dialog" aria-modal="true" aria-labelledby="dm-title">
        <h3 id="dm-title">New Direct Message</h3>
        <p class="modal-hint">
          Enter the user's ID to start a private conversation. Ask them to share their ID from their sidebar.
        </p>
        <input
          class="modal-input"
          aria-label="User ID"
          placeholder="User ID (e.g. user_abc123...)"
          value={userId}
          onInput={(e) => void suggestDmUsers(store, value(e))}
          onKeyDown={(e) => e.key === 'Enter' && void createDirectMessage(store)}
        />
        {suggestions.length > 0 && (
          <ul class="dm-suggestions" aria-label="Matching people">
            {suggestions.map((u, i) => {
              const name = filledOr(u.name, String(u.id));
              return (
                <li key={`${String(u.id)}-${i}`}>
                  <button
                    type="button"
                    class="dm-suggestion"
                    onClick={() => {
                      chooseDmUser(store, u);
                      ref.current?.querySelector('input')?.focus();
                    }}
                  >
                    <span class="dm-suggestion-avatar" style={{ background: colorForName(name) }} aria-hidden="true">
                      {initialOf(name)}
                    </span>
                    <span class="dm-suggestion-name">{name}</span>
                    <code class="dm-suggestion-id">{String(u.id)}</code>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {store.dmError.value && <div class="modal-error">{store.dmError.value}</div>}
        <div class="modal-actions">
          <button type="button" class="btn-secondary" onClick={close}>
            Cancel
          </button>
          <button
            type="button"
            class="btn-primary"
            disabled={busy || !userId.trim()}
            onClick={() => void createDirectMessage(store)}
          >
            {busy ? 'Starting...' : 'Start Chat'}
          </button>
        </div>
      </div>
    </div>
  );
}
