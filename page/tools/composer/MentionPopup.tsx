import { colorForName, initialOf } from '../../chat/format';
import type { MemberRecord } from '../../chat/store';
import { memberName } from './composer';
import { asId, isFilled } from '../../wire/values';

interface MentionPopupProps {
  candidates: MemberRecord[];
  active: number;
  onChoose: (member: MemberRecord) => void;
}

export function MentionPopup({ candidates, active, onChoose }: MentionPopupProps) {
  return (
    <div class="mention-popup" role="listbox" aria-label="Mention">
      {candidates.map((m, i) => {
        const name = memberName(m);
        return (
          <div
            key={`${asId(m.id) ?? ''}-${i}`}
            role="option"
            aria-selected={i === active}
            class={i === active ? 'mention-item active' : 'mention-item'}
            // Chosen on the button going down, so the text area never loses its focus.
            onMouseDown={(e) => {
              e.preventDefault();
              onChoose(m);
            }}
          >
            <span class="mention-avatar" style={{ background: colorForName(name) }}>
              {isFilled(m.avatar) ? <img src={m.avatar} alt="" /> : initialOf(name)}
            </span>
            <span class="mention-name">{name}</span>
          </div>
        );
      })}
    </div>
  );
}
