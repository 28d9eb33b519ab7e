// Text handed to a composer from elsewhere (an edit whose message was deleted meanwhile), keyed by
// the channel or conversation the composer writes to; the composer takes it when it shows there.
import { create } from 'zustand';

export interface ComposerHandoffState {
  pending: Record<string, string>;
  give(containerId: string, text: string): void;
  take(containerId: string): string | null;
}

export const useComposerHandoff = create<ComposerHandoffState>()((set, get) => ({
  pending: {},
  give: (containerId, text) =>
    set((s) => ({ pending: { ...s.pending, [containerId]: s.pending[containerId] ? `${s.pending[containerId]}\n${text}` : text } })),
  take: (containerId) => {
    const text = get().pending[containerId];
    if (text === undefined) return null;
    const rest = { ...get().pending };
    delete rest[containerId];
    set({ pending: rest });
    return text;
  },
}));

/** A draft after a handoff: what it had, then the handed text on its own line. */
export function joinDraft(current: string, moved: string): string {
  return current.trim() === '' ? moved : `${current.replace(/\s+$/, '')}\n${moved}`;
}
