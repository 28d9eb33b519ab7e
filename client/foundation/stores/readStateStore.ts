import { create } from 'zustand';
import type { ReadStateSnapshot } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { patch, removeEntry, setEntry, type IdMap } from './shared';

export interface ReadStateStoreState {
  counts: IdMap<number>;
  firstUnreadAt: IdMap<string>;
  firstUnreadMessageId: IdMap<string>;
  lastReadAt: IdMap<string>;
  lastReadMessageId: IdMap<string>;
  /** The channel whose timeline is on screen. */
  viewportChannelId: string | null;
  /** That timeline is scrolled to its end. */
  viewportAtBottom: boolean;
}

export interface ReadStateStoreActions {
  setServerSnapshots(textChannelIds: string[], snapshots: ReadStateSnapshot[]): void;
  applySnapshot(snapshot: ReadStateSnapshot): void;
  incrementFromMessage(channelId: string, messageId: string, createdAt: string): void;
  clearCount(channelId: string): void;
  setViewportState(channelId: string | null, atBottom: boolean): void;
  reset(): void;
}

export type ReadStateStore = ReadStateStoreState & ReadStateStoreActions;

const MARKERS = ['firstUnreadAt', 'firstUnreadMessageId', 'lastReadAt', 'lastReadMessageId'] as const;

const initialState = (): ReadStateStoreState => ({
  counts: {},
  firstUnreadAt: {},
  firstUnreadMessageId: {},
  lastReadAt: {},
  lastReadMessageId: {},
  viewportChannelId: null,
  viewportAtBottom: false,
});

function toCount(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}

/** One channel's entries set from a snapshot, or cleared when there is none. */
function withSnapshot<S extends ReadStateStoreState>(s: S, channelId: string, snapshot: ReadStateSnapshot | undefined): S {
  const fields: Partial<ReadStateStoreState> = { counts: setEntry(s.counts, channelId, toCount(snapshot?.unreadCount)) };
  for (const marker of MARKERS) {
    const value = snapshot?.[marker];
    fields[marker] =
      typeof value === 'string' && value !== '' ? setEntry(s[marker], channelId, value) : removeEntry(s[marker], channelId);
  }
  return patch(s, fields as Partial<S>);
}

export const useReadStateStore = create<ReadStateStore>()((set) => ({
  ...initialState(),

  setServerSnapshots: (textChannelIds, snapshots) =>
    set((s) => {
      const byChannel = new Map<string, ReadStateSnapshot>();
      for (const snapshot of snapshots ?? []) if (snapshot?.channelId) byChannel.set(snapshot.channelId, snapshot);
      let next = s;
      for (const channelId of textChannelIds) next = withSnapshot(next, channelId, byChannel.get(channelId));
      return next;
    }),
  applySnapshot: (snapshot) => set((s) => (snapshot?.channelId ? withSnapshot(s, snapshot.channelId, snapshot) : s)),
  incrementFromMessage: (channelId, messageId, createdAt) =>
    set((s) => {
      const hasFirst = s.firstUnreadAt[channelId] !== undefined || s.firstUnreadMessageId[channelId] !== undefined;
      return {
        ...s,
        counts: { ...s.counts, [channelId]: (s.counts[channelId] ?? 0) + 1 },
        ...(hasFirst
          ? {}
          : {
              firstUnreadAt: setEntry(s.firstUnreadAt, channelId, createdAt),
              firstUnreadMessageId: setEntry(s.firstUnreadMessageId, channelId, messageId),
            }),
      };
    }),
  clearCount: (channelId) => set((s) => patch(s, { counts: setEntry(s.counts, channelId, 0) })),
  setViewportState: (channelId, atBottom) =>
    set((s) => patch(s, { viewportChannelId: channelId, viewportAtBottom: atBottom })),
  reset: () => set((s) => ({ ...s, ...initialState() })),
}));

registerStoreReset('readState', () => useReadStateStore.getState().reset());
