import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { linkStylesheet, usePanelFocus, whenIdle } from './lazy';

describe('whenIdle', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const loading = () => vi.spyOn(document, 'readyState', 'get').mockReturnValue('loading');

  it('waits for the document to load, then for an idle moment', () => {
    vi.useFakeTimers();
    loading();
    const fn = vi.fn();
    whenIdle(fn);
    vi.advanceTimersByTime(5_000);
    expect(fn).not.toHaveBeenCalled();
    dispatchEvent(new Event('load'));
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(2_000);
    expect(fn).toHaveBeenCalledTimes(1);
  });

  it('runs soon when the document has already loaded', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    whenIdle(fn);
    vi.advanceTimersByTime(2_000);
    expect(fn).toHaveBeenCalledTimes(1);
  });

  it('never runs once cancelled, before or after the load', () => {
    vi.useFakeTimers();
    loading();
    const before = vi.fn();
    const after = vi.fn();
    whenIdle(before)();
    const cancel = whenIdle(after);
    dispatchEvent(new Event('load'));
    cancel();
    vi.advanceTimersByTime(5_000);
    expect(before).not.toHaveBeenCalled();
    expect(after).not.toHaveBeenCalled();
  });
});

describe('linkStylesheet', () => {
  const linked = (href: string) => document.head.querySelector(`link[rel="stylesheet"][href="${href}"]`);

  it('resolves once the stylesheet has arrived, and leaves it linked', async () => {
    await expect(linkStylesheet('/assets/view-a.css')).resolves.toBeDefined();
    expect(linked('/assets/view-a.css')).not.toBeNull();
  });

  it('rejects for one that does not arrive and takes it out, so a later load links it anew', async () => {
    // The test document fails stylesheets it may not fetch unless told to take them as arrived.
    const settings = (window as unknown as { happyDOM: { settings: Record<string, unknown> } }).happyDOM.settings;
    settings.handleDisabledFileLoadingAsSuccess = false;
    const first = linkStylesheet('/assets/view-b.css');
    settings.handleDisabledFileLoadingAsSuccess = true;
    await expect(first).rejects.toThrow('/assets/view-b.css did not load');
    expect(linked('/assets/view-b.css')).toBeNull();
    await linkStylesheet('/assets/view-b.css');
    expect(document.head.querySelectorAll('link[href="/assets/view-b.css"]')).toHaveLength(1);
  });
});

describe('the keyboard of a panel', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  function Panel() {
    const ref = usePanelFocus<HTMLDivElement>();
    return (
      <div class="panel" ref={ref}>
        <span>title</span>
        <input class="inside" />
        <button>Close</button>
      </div>
    );
  }

  // The page's composer, the control that opens the panel, and the panel.
  function page() {
    document.body.innerHTML =
      '<div class="chat-layout"><textarea class="message-input"></textarea><button class="opener">open</button><input class="other"></div><div id="host"></div>';
    const q = (s: string) => document.querySelector<HTMLElement>(s)!;
    const host = q('#host');
    return {
      q,
      open: () => act(() => render(<Panel />, host)),
      close: async () => {
        act(() => render(null, host));
        await Promise.resolve();
      },
    };
  }

  it('takes the keyboard on its first control as it opens', () => {
    const { q, open } = page();
    open();
    expect(document.activeElement).toBe(q('.inside'));
  });

  it('gives the keyboard back to the control that opened it', async () => {
    const { q, open, close } = page();
    q('.opener').focus();
    open();
    await close();
    expect(document.activeElement).toBe(q('.opener'));
  });

  it('gives it to the composer when that control has gone too, or nothing held it', async () => {
    const { q, open, close } = page();
    q('.opener').focus();
    open();
    q('.opener').remove();
    await close();
    expect(document.activeElement).toBe(q('.message-input'));
    (document.activeElement as HTMLElement).blur();
    open();
    await close();
    expect(document.activeElement).toBe(q('.message-input'));
  });

  // A modal panel keeps Tab inside: past its last control to its first, Shift+Tab the other way.
  // A disabled control does not count as an end; a panel that is not modal lets Tab go on to the page.
  function Modal({ modal }: { modal: boolean }) {
    const ref = usePanelFocus<HTMLLabelElement>();
    return (
      <div role="dialog" aria-modal={modal || undefined}>
        <button class="close">✕</button>
        <label ref={ref}>
          <input class="inside" />
        </label>
        <button class="last">Save</button>
        <button disabled>Later</button>
      </div>
    );
  }

  it.each([
    [true, '.last', false, '.close'],
    [true, '.close', true, '.last'],
    [true, '.inside', false, '.inside'],
    [false, '.last', false, '.last'],
  ])('modal %s: Tab on %s (Shift %s) leaves the keyboard on %s', (modal, from, shiftKey, to) => {
    const { q } = page();
    act(() => render(<Modal modal={modal} />, q('#host')));
    expect(document.activeElement).toBe(q('.inside'));
    q(from).focus();
    const tab = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true });
    q(from).dispatchEvent(tab);
    expect(document.activeElement).toBe(q(to));
    expect(tab.defaultPrevented).toBe(from !== to);
  });

  it('leaves the keyboard where it is when the panel held none', async () => {
    const { q, open, close } = page();
    open();
    q('.other').focus();
    await close();
    expect(document.activeElement).toBe(q('.other'));
  });
});
