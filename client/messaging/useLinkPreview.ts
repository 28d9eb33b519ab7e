// Resolves a preview card for the first web link of a draft, 350 ms after typing stops.
import { useCallback, useEffect, useState } from 'react';
import { linkPreviewApi } from '../foundation/api';
import type { LinkPreview } from '../foundation/records';
import { firstLink } from './links';

export const LINK_PREVIEW_DELAY_MS = 350;

export interface LinkPreviewState {
  preview: LinkPreview | null;
  loading: boolean;
  url: string | null;
  isSuppressed: boolean;
  dismissPreview(): void;
}

export function useLinkPreview(text: string, disabled: boolean, delayMs = LINK_PREVIEW_DELAY_MS): LinkPreviewState {
  const candidate = firstLink(text);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [preview, setPreview] = useState<LinkPreview | null>(null);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (candidate === null) setDismissed(null);
  }, [candidate]);

  useEffect(() => {
    setPreview(null);
    setLoading(false);
    if (!candidate || disabled || candidate === dismissed) return undefined;
    const controller = new AbortController();
    let live = true;
    const timer = setTimeout(() => {
      setLoading(true);
      linkPreviewApi
        .resolve(candidate, controller.signal)
        .then(
          (answer) => live && setPreview(answer && typeof answer.url === 'string' ? answer : null),
          () => live && setPreview(null),
        )
        .finally(() => live && setLoading(false));
    }, delayMs);
    return () => {
      live = false;
      clearTimeout(timer);
      controller.abort();
    };
  }, [candidate, disabled, dismissed, delayMs]);

  const dismissPreview = useCallback(() => {
    if (!candidate) return;
    setDismissed(candidate);
    setPreview(null);
    setLoading(false);
  }, [candidate]);

  return { preview, loading, url: candidate, isSuppressed: candidate !== null && candidate === dismissed, dismissPreview };
}
