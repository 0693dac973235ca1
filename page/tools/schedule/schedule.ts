// Scheduled sending: the composer text handed to the service with a local date and time.
import type { ChatStore } from '../../chat/store';

const LOCAL_MINUTE = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$/;

/**
 * A date-time input's value ("2026-03-29T02:30") read as local time, in Unix seconds rounded
 * down; null when it is not such a value. A time that the clock skips when it goes forward is
 * read as the same distance past the change; a time that occurs twice is its first occurrence.
 */
export function sendAtOf(value: string): number | null {
  const m = LOCAL_MINUTE.exec(value);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((p) => (p === undefined ? 0 : Number(p)));
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return null;
  const date = new Date(y, mo - 1, d, h, mi, s);
  // 31 February and the like roll into the next month; they are not a time anyone chose.
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return Math.floor(date.getTime() / 1000);
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/** The input's form of a moment in local time, to the minute: the earliest selectable value. */
export function localMinuteOf(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function toggleSchedulePicker(store: ChatStore): void {
  store.scheduleOpen.value = !store.scheduleOpen.value;
}

// Stores with a schedule request out: a second press meanwhile would schedule the text twice.
const scheduling = new WeakSet<ChatStore>();

/** The picker's "Schedule": hands the trimmed text to the service for the chosen time. */
export async function scheduleComposer(store: ChatStore): Promise<void> {
  const content = store.composerText.value.trim();
  const channel = store.currentChannel.value;
  const chosen = store.scheduleTime.value;
  if (!content || !channel || !chosen || scheduling.has(store)) return;
  const sendAt = sendAtOf(chosen);
  const now = Math.floor(store.env.now() / 1000);
  if (sendAt === null || sendAt <= now) {
    store.env.page.alert('Please select a future time');
    return;
  }
  scheduling.add(store);
  try {
    const answer = await store.env.api().schedule({ channel_id: channel.id, content, send_at: sendAt });
    if (!answer.ok) {
      store.env.page.alert('Failed to schedule message');
      return;
    }
  } catch (err) {
    console.log('[schedule] error:', err);
    return;
  } finally {
    scheduling.delete(store);
  }
  // Only what was handed over leaves the composer; text typed meanwhile stays.
  if (store.composerText.value.trim() === content) {
    store.composerText.value = '';
    store.mentionOpen.value = false;
  }
  store.scheduleOpen.value = false;
  store.scheduleTime.value = '';
}
