import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUserSearch } from './userSearch';

function harness() {
  const calls: string[] = [];
  const answers = new Map<string, (r: string[]) => void>();
  const state = { results: [] as string[], loading: false };
  const search = createUserSearch<string>({
    search: (q) => {
      calls.push(q);
      return new Promise((resolve) => answers.set(q, resolve));
    },
    setResults: (r) => (state.results = r),
    setLoading: (l) => (state.loading = l),
  });
  return { calls, answers, state, search };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('user search', () => {
  it('sends nothing below two characters and clears the results', () => {
    const h = harness();
    h.state.results = ['old'];
    h.search.change(' a ');
    vi.advanceTimersByTime(1000);
    expect(h.calls).toEqual([]);
    expect(h.state.results).toEqual([]);
  });

  it('sends one request 240 ms after the last change of fast typing', () => {
    const h = harness();
    for (const q of ['an', 'ann', 'anna']) {
      h.search.change(q);
      vi.advanceTimersByTime(100);
    }
    expect(h.calls).toEqual([]);
    vi.advanceTimersByTime(139);
    expect(h.calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.calls).toEqual(['anna']);
    expect(h.state.loading).toBe(true);
  });

  it('ignores the answer of an outdated query, whichever arrives first', async () => {
    const h = harness();
    h.search.change('bo');
    vi.advanceTimersByTime(240);
    h.search.change('bob');
    vi.advanceTimersByTime(240);
    h.answers.get('bob')!(['Bob']);
    await vi.runAllTimersAsync();
    h.answers.get('bo')!(['Boris', 'Bob']);
    await vi.runAllTimersAsync();
    expect(h.state.results).toEqual(['Bob']);
    expect(h.state.loading).toBe(false);
  });

  it('a change while a search runs makes its answer outdated', async () => {
    const h = harness();
    h.search.change('bo');
    vi.advanceTimersByTime(240);
    h.search.change('b');
    h.answers.get('bo')!(['Boris']);
    await vi.runAllTimersAsync();
    expect(h.state.results).toEqual([]);
  });

  it('runs at once after an action and stores an empty list on failure', async () => {
    const h = createUserSearch<string>({ search: () => Promise.reject(new Error('down')), setResults: (r) => (state.results = r), setLoading: () => undefined });
    const state = { results: ['stale'] };
    await h.runNow('anna');
    expect(state.results).toEqual([]);
  });
});
