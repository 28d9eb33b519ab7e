// The find-user search: 240 ms after the last change, answers of outdated queries ignored.
export const SEARCH_DELAY_MS = 240;
export const SEARCH_MIN_CHARS = 2;

export interface UserSearchSink<R> {
  search(query: string): Promise<R[]>;
  setResults(results: R[]): void;
  setLoading(loading: boolean): void;
}

export interface UserSearch {
  /** The query changed: schedules a search (or clears the results below the minimum). */
  change(query: string): void;
  /** Runs the search for the query at once (after a friend action). */
  runNow(query: string): Promise<void>;
  dispose(): void;
}

export function createUserSearch<R>(sink: UserSearchSink<R>, delayMs = SEARCH_DELAY_MS): UserSearch {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let generation = 0;

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const run = async (query: string): Promise<void> => {
    const mine = ++generation;
    const q = query.trim();
    if (q.length < SEARCH_MIN_CHARS) {
      sink.setResults([]);
      sink.setLoading(false);
      return;
    }
    sink.setLoading(true);
    let results: R[];
    try {
      results = (await sink.search(q)) ?? [];
    } catch {
      results = [];
    }
    if (mine !== generation) return;
    sink.setResults(results);
    sink.setLoading(false);
  };

  return {
    change(query) {
      cancel();
      if (query.trim().length < SEARCH_MIN_CHARS) {
        void run(query);
        return;
      }
      // A newer query makes any answer still on its way outdated.
      generation++;
      timer = setTimeout(() => {
        timer = null;
        void run(query);
      }, delayMs);
    },
    runNow(query) {
      cancel();
      return run(query);
    },
    dispose() {
      cancel();
      generation++;
    },
  };
}
