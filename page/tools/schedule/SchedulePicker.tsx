// The schedule picker above the composer's right end: a local date and time and "Schedule".
import type { ChatStore } from '../../chat/store';
import { localMinuteOf, scheduleComposer } from './schedule';
import { namedButton } from '../../chat/format/controls';
import { usePanelFocus } from '../lazy';

export function SchedulePicker({ store }: { store: ChatStore }) {
  const chosen = store.scheduleTime.value;
  usePanelFocus();
  return (
    <div class="schedule-picker" role="dialog" aria-label="Schedule message">
      <div class="schedule-header">
        <span>⏰ Schedule message</span>
        <button
          {...namedButton('Close')}
          class="schedule-close"
          onClick={() => (store.scheduleOpen.value = false)}
        >
          ✕
        </button>
      </div>
      <input
        type="datetime-local"
        class="schedule-input"
        aria-label="Send at"
        step={60}
        min={localMinuteOf(store.env.now())}
        value={chosen}
        onInput={(e) => (store.scheduleTime.value = e.currentTarget.value)}
      />
      <button
        class="schedule-confirm-btn"
        disabled={chosen === ''}
        onClick={() => void scheduleComposer(store)}
      >
        Schedule
      </button>
    </div>
  );
}
