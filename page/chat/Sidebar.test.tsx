import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, test } from 'vitest';
import { copyUserId } from './channels';
import { Sidebar } from './Sidebar';
import { fixture, HOSTILE_VALUES, type Fixture } from './test-env';

let host: HTMLElement | null = null;
afterEach(() => {
  if (host) render(null, host);
  host?.remove();
  host = null;
});

function mount(f: Fixture): HTMLElement {
  host = document.createElement('div');
  document.body.append(host);
  act(() => render(<Sidebar store={f.store} onLogout={() => {}} onChosen={() => {}} />, host!));
  return host;
}

test.each(['id', 'user_id', 'name', 'user_name', 'avatar'])(
  "the user's card shows, and the id shown is the one copied, whatever the record's %s holds",
  (field) => {
    const failures: string[] = [];
    for (const value of [...HOSTILE_VALUES, 'user_ann']) {
      const f = fixture({ userInfo: { id: 'u1', user_id: 'u1', user_name: 'ann', [field]: value } });
      try {
        const root = mount(f);
        copyUserId(f.store);
        const shown = root.querySelector('.user-id-value')?.textContent;
        if (root.querySelector('.user-info') === null) failures.push(`${typeof value}: no card`);
        if (f.copied[0] !== shown) failures.push(`${typeof value}: shows ${shown}, copies ${f.copied[0]}`);
      } catch (err) {
        failures.push(`${typeof value}: ${String(err)}`);
      }
      if (host) render(null, host);
    }
    expect(failures).toEqual([]);
  },
);
