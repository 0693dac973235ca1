import { afterEach, describe, expect, it, vi } from 'vitest';
import { whenIdle } from './lazy';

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
