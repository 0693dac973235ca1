// Push subscription: the service worker, the push manager's subscription and the service's copy
// of it. The chat view mirrors the state in its store; the environment is handed in so that
// tests can drive every step.
import type { Api } from '../wire/api';
import type { ChatStore, PushPermission } from '../chat/store';

/** The parts of a push subscription the page uses. */
export interface PushSubscriptionLike {
  endpoint: string;
  toJSON(): unknown;
  unsubscribe(): Promise<boolean>;
}

export interface PushManagerLike {
  getSubscription(): Promise<PushSubscriptionLike | null>;
  subscribe(options: { userVisibleOnly: boolean; applicationServerKey: Uint8Array }): Promise<PushSubscriptionLike>;
}

export interface RegistrationLike {
  pushManager: PushManagerLike;
}

export interface ServiceWorkerLike {
  register(url: string): Promise<unknown>;
  readonly ready: Promise<RegistrationLike>;
}

export interface NotificationsLike {
  readonly permission: string;
  requestPermission(): Promise<string>;
}

/** What the page environment offers for push. */
export interface PushEnv {
  serviceWorker: ServiceWorkerLike | null;
  hasPushManager: boolean;
  notifications: NotificationsLike | null;
  /** Failures the user must see. */
  alert(text: string): void;
}

/** One chat view's push context: its environment and the fate of its registration. */
export interface PushContext {
  env: PushEnv;
  /** False once registering the worker failed: nothing then waits for a ready worker. */
  registered: boolean;
  /** A toggle still under way; a second press meanwhile is ignored. */
  busy: boolean;
}

export const WORKER_URL = '/sw.js';
const failedText = (how: string) => `Push notifications could not be turned ${how}. Please try again.`;
export const UNSUBSCRIBE_FAILED_TEXT = failedText('off');
export const SUBSCRIBE_FAILED_TEXT = failedText('on');

export function createPushContext(env: PushEnv): PushContext {
  return { env, registered: true, busy: false };
}

/** Service workers and a push manager of the page's browser (the desktop shell never asks: its web view has no use for them). */
export function browserPushEnv(alert: (text: string) => void): PushEnv {
  return {
    serviceWorker: (navigator.serviceWorker as unknown as ServiceWorkerLike | undefined) ?? null,
    hasPushManager: 'PushManager' in window,
    notifications:
      typeof Notification === 'undefined'
        ? null
        : {
            get permission() {
              return Notification.permission;
            },
            requestPermission: () => Notification.requestPermission(),
          },
    alert,
  };
}

export function pushSupported(env: PushEnv): boolean {
  return env.serviceWorker !== null && env.hasPushManager;
}

export async function registerServiceWorker(ctx: PushContext): Promise<unknown> {
  const sw = ctx.env.serviceWorker;
  if (!sw) return null;
  try {
    return await sw.register(WORKER_URL);
  } catch (err) {
    ctx.registered = false;
    console.warn('[push] SW registration failed:', err);
    return null;
  }
}

export function notificationPermission(env: PushEnv): PushPermission {
  const p = env.notifications?.permission;
  if (p === undefined) return 'unsupported';
  return p === 'granted' || p === 'denied' ? p : 'default';
}

function readyRegistration(ctx: PushContext): Promise<RegistrationLike> {
  const sw = ctx.env.serviceWorker;
  if (!sw) return Promise.reject(new Error('service workers are not available'));
  if (!ctx.registered) return Promise.reject(new Error('no service worker is registered'));
  return sw.ready;
}

export async function hasPushSubscription(ctx: PushContext): Promise<boolean> {
  if (!ctx.env.serviceWorker || !ctx.registered) return false;
  try {
    const reg = await readyRegistration(ctx);
    return (await reg.pushManager.getSubscription()) != null;
  } catch {
    return false;
  }
}

/** The service's public key, or null (no log line: the caller says what it means). */
export async function fetchVapidKey(api: Api): Promise<string | null> {
  try {
    const answer = await api.getVapidKey();
    return answer.ok && answer.data ? answer.data : null;
  } catch {
    return null;
  }
}

/** Base64url (RFC 4648 §5) with or without padding, to bytes; throws on text that is not base64. */
export function decodeBase64Url(text: string): Uint8Array {
  const padded = text + '='.repeat((4 - (text.length % 4)) % 4);
  const binary = atob(padded.replace(/-/g, '+').replace(/_/g, '/'));
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** True only when the service accepted the new subscription. */
export async function subscribePush(ctx: PushContext, api: Api): Promise<boolean> {
  const key = await fetchVapidKey(api);
  if (!key) {
    console.warn('[push] No VAPID key');
    return false;
  }
  try {
    const applicationServerKey = decodeBase64Url(key);
    const reg = await readyRegistration(ctx);
    const sub = await reg.pushManager.subscribe({ userVisibleOnly: true, applicationServerKey });
    const answer = await api.pushSubscribe(sub.toJSON());
    return answer.ok;
  } catch (err) {
    console.warn('[push] Subscribe failed:', err);
    return false;
  }
}

/**
 * Withdraws the subscription at the service, then in the environment. The service's answer is
 * not read: one that refuses (an endpoint it does not hold for this user) must not keep the
 * subscription here for good, and once it is cancelled here no push reaches the page anyway.
 * Without an answer the subscription stays, and the caller says so.
 */
export async function unsubscribePush(ctx: PushContext, api: Api): Promise<boolean> {
  try {
    const reg = await readyRegistration(ctx);
    const sub = await reg.pushManager.getSubscription();
    if (sub) {
      await api.pushUnsubscribe(sub.endpoint);
      await sub.unsubscribe();
    }
    return true;
  } catch (err) {
    console.warn('[push] Unsubscribe failed:', err);
    return false;
  }
}

async function askPermission(env: PushEnv): Promise<PushPermission> {
  if (!env.notifications) return 'unsupported';
  try {
    await env.notifications.requestPermission();
  } catch {
    // An environment that refuses to ask leaves the permission as it was.
  }
  return notificationPermission(env);
}

/** The bell and the banner's "Enable". */
export async function togglePush(store: ChatStore, ctx: PushContext): Promise<void> {
  if (ctx.busy) return;
  ctx.busy = true;
  try {
    if (store.pushSubscribed.value) {
      if (await unsubscribePush(ctx, store.env.api())) store.pushSubscribed.value = false;
      else ctx.env.alert(UNSUBSCRIBE_FAILED_TEXT);
      return;
    }
    const permission = await askPermission(ctx.env);
    store.pushPermission.value = permission;
    // A permission answered after the chat view has gone subscribes nothing.
    if (permission !== 'granted' || store.internal.gone) return;
    store.pushSubscribed.value = await subscribePush(ctx, store.env.api());
    store.pushBannerVisible.value = false;
    // The offer has gone from the screen: without a word the user would take push to be on.
    if (!store.pushSubscribed.value) ctx.env.alert(SUBSCRIBE_FAILED_TEXT);
  } finally {
    ctx.busy = false;
  }
}

export const PUSH_DISMISSED_KEY = 'td_push_dismissed';

/** The push steps at the start of the chat view; the rest of the start never waits for them. */
export async function startPush(store: ChatStore, ctx: PushContext): Promise<void> {
  if (!pushSupported(ctx.env)) return;
  store.pushSupported.value = true;
  await registerServiceWorker(ctx);
  store.pushPermission.value = notificationPermission(ctx.env);
  store.pushSubscribed.value = await hasPushSubscription(ctx);
  if (!store.pushSubscribed.value && store.pushPermission.value !== 'denied' && !store.env.readStored(PUSH_DISMISSED_KEY)) {
    store.pushBannerVisible.value = true;
  }
}

export function dismissPushBanner(store: ChatStore): void {
  store.pushBannerVisible.value = false;
  store.env.writeStored(PUSH_DISMISSED_KEY, '1');
}
