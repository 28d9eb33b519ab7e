import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_LIFETIME_MS, toast, useToastStore } from './toastStore';

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useToastStore.setState({ toasts: [] });
  });
  afterEach(() => vi.useRealTimers());

  it('each toast lives 4 s from its own creation; remove takes one away at once', () => {
    toast.success('saved');
    vi.advanceTimersByTime(1500);
    const errorId = toast.error('failed');
    useToastStore.getState().add('plain');
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.type])).toEqual([
      ['saved', 'success'],
      ['failed', 'error'],
      ['plain', 'info'],
    ]);

    vi.advanceTimersByTime(TOAST_LIFETIME_MS - 1500 - 1);
    expect(useToastStore.getState().toasts).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['failed', 'plain']);

    useToastStore.getState().remove(errorId);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['plain']);
    // Its timer firing later changes nothing.
    vi.advanceTimersByTime(1500);
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it('gives every toast its own base-36 id', () => {
    const ids = Array.from({ length: 50 }, () => toast.info('x'));
    expect(new Set(ids).size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-z]+$/);
  });
});
