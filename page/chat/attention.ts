// Unread total in the title, the blink while the page is hidden, and who gets a sound or a notification.
import { contentOf, senderNameOf, type ChatMessage, type Id } from './message';
import type { ChatStore, PageFacilities } from './store';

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
}

/** A substring test, so a longer word that starts with the user's name counts too. */
export function mentionsUser(text: string, userInfo: Record<string, unknown>): boolean {
  const lower = text.toLowerCase();
  const name = typeof userInfo.name === 'string' && userInfo.name ? userInfo.name.toLowerCase() : '';
  const userName =
    typeof userInfo.user_name === 'string' && userInfo.user_name ? userInfo.user_name.toLowerCase() : '';
  if (name && (lower.includes(`@${name}`) || lower.includes(`@[${name}]`))) return true;
  return userName !== '' && lower.includes(`@${userName}`);
}

export function showMessageNotification(
  store: ChatStore,
  msg: ChatMessage,
  channel: Id,
  select: (channel: Id) => void,
): void {
  const tag = `td-${channel}-${store.env.now()}`;
  store.env.page.notify(
    senderNameOf(msg),
    contentOf(msg).slice(0, NOTIFICATION_BODY_LENGTH),
    tag,
    () => select(channel),
  );
}

/** The browser's own facilities, for the real view. */
export function browserPage(): PageFacilities {
  let audio: AudioContext | null = null;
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
      try {
        audio ??= new AudioContext();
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
      } catch {
        const area = document.createElement('textarea');
        area.value = text;
        document.body.appendChild(area);
        area.select();
        document.execCommand('copy');
        area.remove();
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
