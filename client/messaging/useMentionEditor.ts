// The mention-aware draft behind the composer and the message editor.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent, type SyntheticEvent } from 'react';
import { useLocale } from '../foundation/i18n';
import {
  buildSuggestions,
  decodeMentions,
  encodeMentions,
  findMentionQuery,
  insertSuggestion,
  rebaseMentions,
  type MentionMember,
  type MentionRange,
  type MentionRole,
  type SuggestionItem,
  type SuggestionSection,
} from './mentions';

export interface MentionEditorOptions {
  /** Stored text the draft starts from (and is reset to whenever it changes). */
  initialContent: string;
  members: readonly MentionMember[];
  roles: readonly MentionRole[];
  currentUserId: string | null | undefined;
}

export interface KeyCallbacks {
  onSubmit?: () => void;
  onCancel?: () => void;
}

export interface MentionEditor {
  value: string;
  mentions: MentionRange[];
  encodedValue: string;
  selectionStart: number | null;
  sections: SuggestionSection[];
  suggestions: SuggestionItem[];
  isSuggestionsOpen: boolean;
  activeIndex: number;
  activeSuggestion: SuggestionItem | null;
  inputRef: React.RefObject<HTMLTextAreaElement | null>;
  handleChange(event: ChangeEvent<HTMLTextAreaElement>): void;
  handleSelect(event: SyntheticEvent<HTMLTextAreaElement>): void;
  handleKeyDown(event: KeyboardEvent<HTMLTextAreaElement>, callbacks?: KeyCallbacks): void;
  applySuggestion(item: SuggestionItem): void;
  setActiveIndex(index: number): void;
  setDraftValue(text: string, caret: number | null): void;
  resetDraft(encoded: string): void;
  resetComposer(encoded: string): void;
  focusAt(caret: number): void;
}

interface Draft {
  text: string;
  mentions: MentionRange[];
  caret: number | null;
}

export function useMentionEditor({ initialContent, members, roles, currentUserId }: MentionEditorOptions): MentionEditor {
  const { locale } = useLocale();
  const lists = useRef({ members, roles, locale });
  lists.current = { members, roles, locale };
  const decode = useCallback((encoded: string): Draft => {
    const { members: m, roles: r, locale: l } = lists.current;
    const decoded = decodeMentions(encoded, m, r, l);
    return { text: decoded.text, mentions: decoded.mentions, caret: decoded.text.length };
  }, []);

  const [draft, setDraft] = useState<Draft>(() => decode(initialContent));
  const [activeIndex, setActiveIndexState] = useState(0);
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const draftRef = useRef(draft);
  draftRef.current = draft;

  // Only a new initial content replaces the draft; new member or role lists do not.
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    setDraft(decode(initialContent));
  }, [initialContent, decode]);

  const query = useMemo(() => findMentionQuery(draft.text, draft.caret), [draft.text, draft.caret]);
  const sections = useMemo(
    () => (query ? buildSuggestions(query.query, members, roles, currentUserId, locale) : []),
    [query, members, roles, currentUserId, locale],
  );
  const suggestions = useMemo(() => sections.flatMap((s) => s.items), [sections]);
  const isSuggestionsOpen = !!query && suggestions.length > 0;
  const clampedIndex = suggestions.length === 0 ? 0 : Math.min(activeIndex, suggestions.length - 1);
  useEffect(() => {
    if (clampedIndex !== activeIndex) setActiveIndexState(clampedIndex);
  }, [clampedIndex, activeIndex]);

  // Placed right after the commit that shows the new text: a caret set a frame later would
  // move back over whatever was typed in between.
  const [caretRequest, setCaretRequest] = useState<{ caret: number } | null>(null);
  useLayoutEffect(() => {
    const input = inputRef.current;
    if (!caretRequest || !input) return;
    input.focus();
    input.setSelectionRange(caretRequest.caret, caretRequest.caret);
  }, [caretRequest, inputRef]);
  const focusAt = useCallback((caret: number) => setCaretRequest({ caret }), []);

  const setDraftValue = useCallback((text: string, caret: number | null) => {
    setDraft((d) => ({ text, mentions: rebaseMentions(d.text, text, d.mentions), caret }));
  }, []);

  const handleChange = useCallback((event: ChangeEvent<HTMLTextAreaElement>) => {
    const { value, selectionStart } = event.currentTarget;
    setDraft((d) => ({ text: value, mentions: rebaseMentions(d.text, value, d.mentions), caret: selectionStart ?? value.length }));
  }, []);

  const handleSelect = useCallback((event: SyntheticEvent<HTMLTextAreaElement>) => {
    const caret = event.currentTarget.selectionStart;
    setDraft((d) => (d.caret === caret ? d : { ...d, caret }));
  }, []);

  const applySuggestion = useCallback(
    (item: SuggestionItem) => {
      const d = draftRef.current;
      const q = findMentionQuery(d.text, d.caret);
      if (!q) return;
      const edit = insertSuggestion(d.text, d.mentions, q, item);
      setDraft(edit);
      setActiveIndexState(0);
      focusAt(edit.caret);
    },
    [focusAt],
  );

  const handleKeyDown = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement>, callbacks: KeyCallbacks = {}) => {
      if (event.nativeEvent.isComposing) return;
      if (isSuggestionsOpen) {
        const count = suggestions.length;
        if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
          event.preventDefault();
          const step = event.key === 'ArrowDown' ? 1 : -1;
          setActiveIndexState((i) => (((i + step) % count) + count) % count);
          return;
        }
        if (event.key === 'Enter' || event.key === 'Tab') {
          event.preventDefault();
          const item = suggestions[clampedIndex];
          if (item) applySuggestion(item);
          return;
        }
        if (event.key === 'Escape') {
          event.preventDefault();
          setDraft((d) => ({ ...d, caret: null }));
          setActiveIndexState(0);
          callbacks.onCancel?.();
          return;
        }
      }
      if (event.key === 'Enter' && !event.shiftKey) {
        if (callbacks.onSubmit) {
          event.preventDefault();
          callbacks.onSubmit();
        }
        return;
      }
      if (event.key === 'Escape') callbacks.onCancel?.();
    },
    [isSuggestionsOpen, suggestions, clampedIndex, applySuggestion],
  );

  const resetDraft = useCallback((encoded: string) => setDraft(decode(encoded)), [decode]);

  const encodedValue = useMemo(() => encodeMentions(draft.text, draft.mentions), [draft.text, draft.mentions]);

  return {
    value: draft.text,
    mentions: draft.mentions,
    encodedValue,
    selectionStart: draft.caret,
    sections,
    suggestions,
    isSuggestionsOpen,
    activeIndex: clampedIndex,
    activeSuggestion: suggestions[clampedIndex] ?? null,
    inputRef,
    handleChange,
    handleSelect,
    handleKeyDown,
    applySuggestion,
    setActiveIndex: setActiveIndexState,
    setDraftValue,
    resetDraft,
    resetComposer: resetDraft,
    focusAt,
  };
}
