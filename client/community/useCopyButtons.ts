import { useEffect, useRef, useState } from 'react';
import { copyText } from '../foundation/host/clipboard';
import { t } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';

const COPIED_MS = 2000;

/** Per-button "Copied" state for 2 seconds after a successful copy; a refusal shows a toast. */
export function useCopyButtons(): { copied: (key: string) => boolean; copy: (key: string, text: string) => Promise<void> } {
  const [shown, setShown] = useState<Record<string, boolean>>({});
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const copy = async (key: string, text: string) => {
    try {
      await copyText(text);
    } catch {
      toast.error(t('invite.error.copyFailed'));
      return;
    }
    setShown((current) => ({ ...current, [key]: true }));
    const previous = timers.current.get(key);
    if (previous) clearTimeout(previous);
    timers.current.set(
      key,
      setTimeout(() => {
        timers.current.delete(key);
        setShown((current) => ({ ...current, [key]: false }));
      }, COPIED_MS),
    );
  };

  return { copied: (key) => !!shown[key], copy };
}
