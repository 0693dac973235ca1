// Operations of the bots panel ("My Bots"): the user's bots, creating one below the limit,
// deleting one, and copying a bot's key.
import type { ChatStore } from '../../chat/store';
import type { BotRecord } from '../../wire/api';
import { asText, isId } from '../../wire/values';

/** The most bots a user may own; the service enforces it, the page trusts its `count`. */
export const MAX_BOTS = 5;
export const COPIED_MS = 2000;

export const LOAD_FAILED_TEXT = 'Failed to load bots';

export async function loadBots(store: ChatStore): Promise<void> {
  try {
    const answer = await store.env.api().getBots();
    if (answer.ok) {
      store.botList.value = answer.data.bots;
      store.botCount.value = answer.data.count;
      return;
    }
  } catch (err) {
    console.log(LOAD_FAILED_TEXT + ':', err);
  }
  // With nothing loaded yet the panel stays blank; a list shown before stays as it was.
  if (store.botCount.value === null) store.env.page.alert(LOAD_FAILED_TEXT);
}

export function closeBots(store: ChatStore): void {
  store.botsOpen.value = false;
}

export function canCreateBot(store: ChatStore): boolean {
  return (store.botCount.value ?? MAX_BOTS) < MAX_BOTS;
}

export async function createBot(store: ChatStore): Promise<void> {
  const name = store.newBotName.value.trim();
  if (!name || store.creatingBot.value) return;
  store.creatingBot.value = true;
  try {
    const answer = await store.env.api().createBot(name);
    if (answer.ok) {
      store.newBotName.value = '';
      await loadBots(store);
    } else {
      store.env.page.alert(answer.error || 'Failed to create bot');
    }
  } catch (err) {
    console.log('Failed to create bot:', err);
    store.env.page.alert('Failed to create bot');
  } finally {
    store.creatingBot.value = false;
  }
}

export async function deleteBot(store: ChatStore, bot: BotRecord): Promise<void> {
  if (!isId(bot.id) || !store.env.page.confirm('Delete this bot? This cannot be undone.')) return;
  let ok = false;
  try {
    ok = (await store.env.api().deleteBot(bot.id)).ok;
  } catch (err) {
    console.log('Failed to delete bot:', err);
  }
  if (ok) await loadBots(store);
  else store.env.page.alert('Failed to delete bot');
}

/** Puts the whole key on the clipboard; once it is there, its button says so for two seconds. */
export function copyBotKey(store: ChatStore, bot: BotRecord): void {
  const key = asText(bot.api_key);
  if (!key) return;
  void Promise.resolve(store.env.page.copyText(key)).then(
    () => {
      store.copiedKey.value = key;
      store.env.setTimeout(() => {
        if (store.copiedKey.value === key) store.copiedKey.value = null;
      }, COPIED_MS);
    },
    (err: unknown) => console.log('Failed to copy key:', err),
  );
}

/** A key as shown on screen: a fixed row of dots that tells nothing of the key, not even its length. */
export const MASKED_KEY = '•'.repeat(20);
