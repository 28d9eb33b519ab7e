// The private note field of the popout and the profile: loaded on open, saved single-flight.
import { useEffect, useMemo, useRef, useState } from 'react';
import { t, type TranslationKey } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import { loadNote, saveNote } from './actions';
import { createNoteSaver, type NoteSaver } from './noteSaver';

export const NOTE_MAX = 512;

export interface NoteField {
  text: string;
  setText(text: string): void;
  loading: boolean;
  saving: boolean;
  saver: NoteSaver;
}

export function useNote(userId: string | null, failureKey: TranslationKey): NoteField {
  const [text, setTextState] = useState('');
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const current = useRef('');
  const setText = (value: string) => {
    current.current = value;
    setTextState(value);
  };
  const saver = useMemo(
    () =>
      userId
        ? createNoteSaver({
            save: (content) => saveNote(userId, content),
            read: () => current.current,
            show: setText,
            setSaving,
            onFailure: () => toast.error(t(failureKey)),
          })
        : createNoteSaver({ save: async () => ({ content: null }), read: () => '', show: () => undefined, setSaving: () => undefined, onFailure: () => undefined }),
    [userId, failureKey],
  );
  useEffect(() => {
    setText('');
    if (!userId) return undefined;
    let live = true;
    setLoading(true);
    void loadNote(userId).then((content) => {
      if (!live) return;
      saver.setStored(content);
      setText(content);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [userId, saver]);
  return { text, setText, loading, saving, saver };
}
