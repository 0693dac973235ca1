// The bots panel ("My Bots"): the user's bots with their keys, and the form that creates one.
import { useEffect } from 'preact/hooks';
import type { ChatStore } from '../../chat/store';
import {
  canCreateBot,
  closeBots,
  copyBotKey,
  createBot,
  deleteBot,
  loadBots,
  MASKED_KEY,
  MAX_BOTS,
} from './bots';
import { closingOverlay, namedButton } from '../../chat/format/controls';
import { asId, asText } from '../../wire/values';
import { usePanelFocus } from '../lazy';

export function BotPanel({ store }: { store: ChatStore }) {
  // The list is loaded each time the panel opens.
  useEffect(() => void loadBots(store), [store]);
  const bots = store.botList.value;
  const busy = store.creatingBot.value;
  const name = store.newBotName.value;
  const copied = store.copiedKey.value;
  const count = store.botCount.value;
  const ref = usePanelFocus<HTMLDivElement>();
  return (
    <div class="search-overlay" {...closingOverlay(() => closeBots(store))}>
      <div ref={ref} class="bot-panel" role="dialog" aria-modal="true" aria-labelledby="bots-title">
        <div class="bot-header">
          <h3 id="bots-title">My Bots</h3>
          {count !== null && (
            <span class="bot-count" title="Bots you own">
              {count}/{MAX_BOTS}
            </span>
          )}
          <button {...namedButton('Close')} class="bot-close" onClick={() => closeBots(store)}>
            ✕
          </button>
        </div>
        <div class="bot-list">
          {count !== null && bots.length === 0 && <div class="bot-empty">No bots yet. Create one below!</div>}
          {bots.map((bot, i) => (
            <div class="bot-item" key={`${asId(bot.id) ?? ''}-${i}`}>
              <div class="bot-info">
                <strong class="bot-name">{asText(bot.name)}</strong>
                <button
                  type="button"
                  class={copied === asText(bot.api_key) ? 'api-key-btn copied' : 'api-key-btn'}
                  title="Click to copy API key"
                  onClick={() => copyBotKey(store, bot)}
                >
                  {copied === asText(bot.api_key) ? '✓ Copied!' : MASKED_KEY}
                </button>
              </div>
              <button
                {...namedButton('Delete bot')}
                class="action-btn danger"
                onClick={() => void deleteBot(store, bot)}
              >
                🗑️
              </button>
            </div>
          ))}
        </div>
        {canCreateBot(store) && (
          <form
            class="bot-create"
            onSubmit={(e) => {
              e.preventDefault();
              // The field, disabled meanwhile, has lost the keys: give them back for the next name.
              const form = e.currentTarget;
              void createBot(store).then(() => (form[0] as HTMLElement).focus());
            }}
          >
            <input
              aria-label="Bot name"
              placeholder="Bot name..."
              value={name}
              disabled={busy}
              onInput={(e) => (store.newBotName.value = e.currentTarget.value)}
            />
            <button type="submit" class="bot-create-btn" disabled={busy || !name.trim()}>
              {busy ? '...' : 'Create'}
            </button>
          </form>
        )}
      </div>
    </div>
  );
}
