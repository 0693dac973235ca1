import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { lazyComponent, linkStylesheet, whenIdle } from './lazy';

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

describe('a panel that goes', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  function Panel() {
    return (
      <div class="panel">
        <input class="inside" />
      </div>
    );
  }

  // The page's composer, and a panel loaded on demand beside it.
  async function showPanel(): Promise<{ host: HTMLElement; composer: HTMLElement; other: HTMLElement }> {
    document.body.innerHTML = '<div class="chat-layout"><textarea class="message-input"></textarea><input class="other"></div><div id="host"></div>';
    const host = document.getElementById('host')!;
    const Lazy = lazyComponent(() => Promise.resolve(Panel));
    await Lazy.preload();
    act(() => render(<Lazy />, host));
    return {
      host,
      composer: document.querySelector<HTMLElement>('.message-input')!,
      other: document.querySelector<HTMLElement>('.other')!,
    };
  }

  const settle = () => new Promise((done) => setTimeout(done, 5));

  it('hands the keyboard it held to the composer', async () => {
    const { host, composer } = await showPanel();
    host.querySelector<HTMLElement>('.inside')!.focus();
    act(() => render(null, host));
    await settle();
    expect(document.activeElement).toBe(composer);
  });

  it('leaves the keyboard where it is when it held none', async () => {
    const { host, other } = await showPanel();
    other.focus();
    act(() => render(null, host));
    await settle();
    expect(document.activeElement).toBe(other);
  });
});
