import { useEffect } from 'react';
import type { DraftLinkPreviewState } from '../foundation/shell/features';
import { LinkPreviewCard } from './LinkPreviewCard';
import { useLinkPreview } from './useLinkPreview';

/** The preview of a draft's first link, for composers outside channels; reports its state upward. */
export function DraftLinkPreview({ text, onChange }: { text: string; onChange: (state: DraftLinkPreviewState) => void }) {
  const state = useLinkPreview(text, false);
  useEffect(() => onChange({ preview: state.preview, suppressed: state.isSuppressed }), [state.preview, state.isSuppressed, onChange]);
  if (!state.preview && !state.loading) return null;
  return <LinkPreviewCard preview={state.preview} fallbackUrl={state.url} loading={state.loading} dismissible onDismiss={state.dismissPreview} />;
}
