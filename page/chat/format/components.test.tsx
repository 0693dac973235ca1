import { afterEach, describe, expect, test } from 'vitest';
import { render } from 'preact';
import { Avatar } from './Avatar';
import { MessageAttachments } from './MessageAttachments';

let host: HTMLElement;
function mount(vnode: preact.ComponentChild): HTMLElement {
  host = document.createElement('div');
  document.body.append(host);
  render(vnode, host);
  return host;
}
afterEach(() => {
  render(null, host);
  host.remove();
});

describe('Avatar', () => {
  test('shows the initial on the name colour without a picture', () => {
    const box = mount(<Avatar name="abc" class="small" />).firstElementChild as HTMLElement;
    expect(box.className).toBe('avatar small');
    expect(box.textContent).toBe('A');
    expect(box.style.background).toContain('#cc5de8');
  });

  test('shows the picture when there is one', () => {
    const img = mount(<Avatar name="abc" url="http://h/a.png" />).querySelector('img.avatar-img');
    expect(img?.getAttribute('src')).toBe('http://h/a.png');
    expect(img?.getAttribute('alt')).toBe('');
  });
});

describe('MessageAttachments', () => {
  test('images link to themselves and load lazily; uploads are download links', () => {
    const root = mount(
      <MessageAttachments text="x https://a.io/p.png /uploads/k/r.pdf" base="http://svc:8787/" />,
    );
    const img = root.querySelector('.image-attachments a img.inline-image');
    expect(img?.getAttribute('src')).toBe('https://a.io/p.png');
    expect(img?.getAttribute('loading')).toBe('lazy');
    expect(img?.parentElement?.getAttribute('href')).toBe('https://a.io/p.png');
    const file = root.querySelector('.file-attachments a.file-link');
    expect(file?.getAttribute('href')).toBe('http://svc:8787/uploads/k/r.pdf');
    expect(file?.hasAttribute('download')).toBe(true);
    expect(file?.getAttribute('rel')).toBe('noopener');
    expect(file?.textContent).toBe('📎 r.pdf');
  });

  test('plain text adds nothing', () => {
    expect(mount(<MessageAttachments text="just words" />).innerHTML).toBe('');
  });
});
