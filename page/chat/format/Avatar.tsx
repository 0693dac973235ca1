import { colorForName, initialOf } from './people';
import { isFilled } from '../../wire/values';

interface AvatarProps {
  name: string | null | undefined;
  url?: string | null;
  /** Extra classes after `avatar`, e.g. "small". */
  class?: string;
}

/** A round box in the name's colour holding the picture, or else the initial. */
export function Avatar({ name, url, class: extra }: AvatarProps) {
  return (
    <div class={extra ? `avatar ${extra}` : 'avatar'} style={{ background: colorForName(name) }}>
      {isFilled(url) ? <img class="avatar-img" src={url} alt="" style={{ objectFit: 'cover' }} /> : initialOf(name)}
    </div>
  );
}
