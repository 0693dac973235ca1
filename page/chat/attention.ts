// Unread total in the title, the blink while the page is hidden, and who gets a sound or a notification.
import { contentOf, senderNameOf, type ChatMessage, type Id } from './message';
import { isMuted, type ChatStore, type PageFacilities } from './store';
import { scrollToBottom } from './timeline';
import { asText } from '../wire/values';

export const APP_TITLE = 'tindrel';
const BLINK_MS = 2000;
const NOTIFICATION_BODY_LENGTH = 100;
const BEEP_MS = 250;

export function unreadTotal(store: ChatStore): number {
  let total = 0;
  for (const n of Object.values(store.unreadCounts.value)) total += n;
  return total;
}

export function updateTitle(store: ChatStore): void {
  const page = store.env.page;
  if (page.hidden() && store.titleBlinkTimer.value) return;
  const total = unreadTotal(store);
  page.setTitle(total > 0 ? `(${total}) ${APP_TITLE}` : APP_TITLE);
}

export function startTitleBlink(store: ChatStore): void {
  if (store.titleBlinkTimer.value) return;
  let on = false;
  store.titleBlinkTimer.value = store.env.setInterval(() => {
    on = !on;
    store.env.page.setTitle(on ? '💬 New message!' : `(${store.hiddenArrivals.value}) ${APP_TITLE}`);
  }, BLINK_MS);
}

export function resetAttention(store: ChatStore): void {
  store.titleBlinkTimer.value?.();
  store.titleBlinkTimer.value = null;
  store.hiddenArrivals.value = 0;
  updateTitle(store);
  // A window that was minimised laid the timeline out without a size (a channel opened from a
  // notification, messages that came meanwhile); back in view it shows the newest messages,
  // unless the reader had scrolled up.
  if (!store.scrolledUp.value) scrollToBottom(store);
}

/** A substring test, so a longer word that starts with the user's name counts too. */
export function mentionsUser(text: string, userInfo: Record<string, unknown>): boolean {
  const lower = text.toLowerCase();
  const name = asText(userInfo.name).toLowerCase();
  const userName =
    asText(userInfo.user_name).toLowerCase();
  if (name && (lower.includes(`@${name}`) || lower.includes(`@[${name}]`))) return true;
  return userName !== '' && lower.includes(`@${userName}`);
}

/**
 * One desktop notification for a message. Every tag is new, so no notification replaces an
 * earlier one; a click opens the channel through `open`.
 */
export function showNotification(
  store: ChatStore,
  title: string,
  body: string,
  channel: Id,
  open: (channel: Id) => void,
): void {
  const tag = `td-${channel}-${store.env.now()}`;
  store.env.page.notify(title, body.slice(0, NOTIFICATION_BODY_LENGTH), tag, () => open(channel));
}

export function showMessageNotification(
  store: ChatStore,
  msg: ChatMessage,
  channel: Id,
  open: (channel: Id) => void,
): void {
  showNotification(store, senderNameOf(msg), contentOf(msg), channel, open);
}

// ---- typing line ----------------------------------------------------------------------------

export const TYPING_MS = 5000;

/** A typer stays on the line until 5000 ms after their latest signal. */
export function noteTyping(store: ChatStore, user: string, name: string): void {
  const next = new Map(store.typingUsers.value);
  next.set(user, name);
  store.typingUsers.value = next;
  store.internal.typingExpiry.get(user)?.();
  store.internal.typingExpiry.set(
    user,
    store.env.setTimeout(() => clearTyping(store, user), TYPING_MS),
  );
}

/** Takes a typer off the line at once (their message arrived, or their time ran out). */
export function clearTyping(store: ChatStore, user: string): void {
  store.internal.typingExpiry.get(user)?.();
  store.internal.typingExpiry.delete(user);
  if (!store.typingUsers.value.has(user)) return;
  const next = new Map(store.typingUsers.value);
  next.delete(user);
  store.typingUsers.value = next;
}

/** "Ann is typing...", "Ann, Bo are typing..."; empty when nobody types. */
export function typingLine(names: string[]): string {
  if (names.length === 0) return '';
  return `${names.join(', ')} ${names.length === 1 ? 'is' : 'are'} typing...`;
}

// ---- muting ---------------------------------------------------------------------------------

export const MUTED_KEY = 'td_muted';

/** Mutes or unmutes a channel and stores the whole map under `td_muted`. */
export function toggleMute(store: ChatStore, channel: Id): void {
  const key = String(channel);
  // A computed key makes an entry even of "__proto__"; an assignment would not.
  const next: Record<string, unknown> = { ...store.mutedChannels.value, [key]: true };
  if (isMuted(store, channel)) delete next[key];
  store.mutedChannels.value = next;
  store.env.writeStored(MUTED_KEY, Object.keys(next).length > 0 ? JSON.stringify(next) : null);
}

// ---- sound ----------------------------------------------------------------------------------

let audio: AudioContext | null = null;

/** The two-tone beep: 880 Hz, then 1047 Hz from 0.08 s, fading out by 0.25 s. */
export function playNotificationSound(): void {
  try {
    audio ??= new AudioContext();
    // A context made before the user first touched the page starts suspended and stays so until
    // asked again; each beep asks, so the sound comes back once the page may play it.
    if (audio.state === 'suspended') audio.resume().catch(() => undefined);
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    const t0 = audio.currentTime;
    osc.frequency.setValueAtTime(880, t0);
    osc.frequency.setValueAtTime(1047, t0 + 0.08);
    gain.gain.setValueAtTime(0.15, t0);
    gain.gain.exponentialRampToValueAtTime(0.001, t0 + 0.25);
    osc.connect(gain).connect(audio.destination);
    osc.start(t0);
    osc.stop(t0 + 0.25);
  } catch {
    // No audio output, or blocked: silence is the intended fallback.
  }
}

/** The browser's own facilities, for the real view. */
export function browserPage(): PageFacilities {
  let lastBeep = -Infinity;
  return {
    hidden: () => document.visibilityState === 'hidden',
    width: () => window.innerWidth,
    setTitle: (t) => {
      document.title = t;
    },
    alert: (t) => window.alert(t),
    confirm: (t) => window.confirm(t),
    playSound: () => {
      // A beep lasts 250 ms; one that starts while another still sounds adds nothing audible,
      // and a burst of messages must not build thousands of audio nodes.
      const now = performance.now();
      if (now - lastBeep < BEEP_MS) return;
      lastBeep = now;
      playNotificationSound();
    },
    notify: (title, body, tag, onClick) => {
      if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
      try {
        const n = new Notification(title, { body, tag });
        n.onclick = () => {
          window.focus();
          n.close();
          onClick();
        };
      } catch (err) {
        console.log('[chat] notification error:', err);
      }
    },
    copyText: async (text) => {
      try {
        await navigator.clipboard.writeText(text);
      } catch (err) {
        const area = document.createElement('textarea');
        area.value = text;
        document.body.appendChild(area);
        area.select();
        const done = document.execCommand('copy');
        area.remove();
        // Callers that confirm a copy learn that neither way worked.
        if (!done) throw err;
      }
    },
    saveText: (fileName, text) => {
      const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = fileName;
      document.body.appendChild(link);
      link.click();
      link.remove();
      // The download has its own reference by now; the address is not needed any more.
      setTimeout(() => URL.revokeObjectURL(url), 0);
    },
    vibrate: (ms) => {
      if (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') navigator.vibrate(ms);
    },
  };
}
