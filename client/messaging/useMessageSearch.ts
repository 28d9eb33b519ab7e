// The search panel's requests: a new first page on every change of query, author or channel (no delay), and
// answers of outdated requests dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import { searchMessages } from './actions';
import { appendResults, searchPageOf, type ExcerptContext, type SearchResult } from './pinsSearch';

export const SEARCH_MIN_CHARS = 3;

export interface MessageSearchState {
  results: SearchResult[];
  cursor: string | null;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  /** Whether an answer for the current query has arrived. */
  answered: boolean;
}

const idle: MessageSearchState = { results: [], cursor: null, loading: false, loadingMore: false, error: null, answered: false };

export function useMessageSearch(channelId: string, query: string, authorId: string | null, excerpts: ExcerptContext) {
  const [state, setState] = useState<MessageSearchState>(idle);
  const generation = useRef(0);
  const ctxRef = useRef(excerpts);
  ctxRef.current = excerpts;
  const q = query.trim();

  useEffect(() => {
    const mine = ++generation.current;
    if (q.length < SEARCH_MIN_CHARS) {
      setState(idle);
      return;
    }
    setState({ ...idle, loading: true });
    searchMessages(channelId, { q, ...(authorId ? { authorId } : {}) }).then(
      (answer) => {
        if (mine !== generation.current) return;
        const page = searchPageOf(answer, ctxRef.current);
        setState({ ...idle, results: page.results, cursor: page.cursor, answered: true });
      },
      (error: unknown) => {
        if (mine === generation.current) setState({ ...idle, error: describeError(error, 'chat.searchLoadFailed'), answered: true });
      },
    );
  }, [channelId, q, authorId]);

  const loadMore = useCallback(() => {
    const cursor = state.cursor;
    if (!cursor || state.loadingMore) return;
    const mine = generation.current;
    setState((s) => ({ ...s, loadingMore: true }));
    searchMessages(channelId, { q, ...(authorId ? { authorId } : {}), beforeMessageId: cursor }).then(
      (answer) => {
        if (mine !== generation.current) return;
        const page = searchPageOf(answer, ctxRef.current);
        setState((s) => ({ ...s, results: appendResults(s.results, page.results), cursor: page.cursor, loadingMore: false }));
      },
      (error: unknown) => {
        if (mine === generation.current)
          setState((s) => ({ ...s, loadingMore: false, error: describeError(error, 'chat.searchLoadMoreFailed') }));
      },
    );
  }, [channelId, q, authorId, state.cursor, state.loadingMore]);

  return { ...state, tooShort: q.length < SEARCH_MIN_CHARS, loadMore };
}
