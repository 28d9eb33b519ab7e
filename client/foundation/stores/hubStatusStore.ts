import { create } from 'zustand';
import type { TypingEntry } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { patch, removeEntry, setEntry, type IdMap } from './shared';

export type ConnectionStatus = 'disconnected' | 'connecting' | 'connected' | 'error';

export interface HubStatusStoreState {
  status: ConnectionStatus;
  latencyMs: number | null;
  /** Channel or conversation id to the people typing there. */
  typing: IdMap<TypingEntry[]>;
}

export interface HubStatusStoreActions {
  setStatus(status: ConnectionStatus): void;
  setLatency(latencyMs: number | null): void;
  setTyping(scopeId: string, entry: TypingEntry): void;
  clearTyping(scopeId: string, userId: string): void;
  reset(): void;
}

export type HubStatusStore = HubStatusStoreState & HubStatusStoreActions;

const initialState = (): HubStatusStoreState => ({ status: 'disconnected', latencyMs: null, typing: {} });

export const useHubStatusStore = create<HubStatusStore>()((set) => ({
  ...initialState(),

  setStatus: (status) => set((s) => patch(s, { status })),
  setLatency: (latencyMs) => set((s) => patch(s, { latencyMs })),
  setTyping: (scopeId, entry) =>
    set((s) => {
      const others = (s.typing[scopeId] ?? []).filter((item) => item.userId !== entry.userId);
      return { ...s, typing: setEntry(s.typing, scopeId, [...others, entry]) };
    }),
  clearTyping: (scopeId, userId) =>
    set((s) => {
      const list = s.typing[scopeId];
      if (!list || !list.some((item) => item.userId === userId)) return s;
      const rest = list.filter((item) => item.userId !== userId);
      return { ...s, typing: rest.length > 0 ? setEntry(s.typing, scopeId, rest) : removeEntry(s.typing, scopeId) };
    }),
  reset: () => set((s) => ({ ...s, ...initialState() })),
}));

registerStoreReset('hubStatus', () => useHubStatusStore.getState().reset());
