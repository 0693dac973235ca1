// The push bell of the sidebar's user area and the banner above the conversation.
import type { ChatStore } from '../chat/store';
import { dismissPushBanner, togglePush, type PushContext } from './push';
import { namedButton } from '../chat/format/controls';

// Loaded after the chat view starts; the view takes the start-up steps from here too.
export { browserPushEnv, createPushContext, startPush } from './push';

interface PushProps {
  store: ChatStore;
  push: PushContext;
}

export function PushBell({ store, push }: PushProps) {
  if (!store.pushSupported.value) return null;
  const on = store.pushSubscribed.value;
  const title = on ? 'Disable push notifications' : 'Enable push notifications';
  return (
    <button
      class={on ? 'icon-btn active-toggle' : 'icon-btn'}
      title={title}
      aria-label={title}
      aria-pressed={on}
      onClick={() => void togglePush(store, push)}
    >
      {on ? '🔔' : '🔕'}
    </button>
  );
}

export function PushBanner({ store, push }: PushProps) {
  if (!store.pushBannerVisible.value || !store.pushSupported.value || store.pushSubscribed.value) return null;
  return (
    <div class="push-banner" role="region" aria-label="Push notifications">
      <span class="push-banner-icon" aria-hidden="true">
        🔔
      </span>
      <span class="push-banner-text">Enable push notifications to stay updated when you're away</span>
      <button class="push-banner-enable" onClick={() => void togglePush(store, push)}>
        Enable
      </button>
      <button
        {...namedButton('Dismiss')}
        class="push-banner-dismiss"
        onClick={() => dismissPushBanner(store)}
      >
        ✕
      </button>
    </div>
  );
}
