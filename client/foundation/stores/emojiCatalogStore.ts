import { create } from 'zustand';
import { serverApi, userApi } from '../api';
import type { CustomEmoji } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { removeEntry, setEntry, type IdMap } from './shared';

/**
 * The custom emoji each list offers, as the service answered it: a server's list (its own emoji,
 * then other servers' as external ones) and the user's own list for conversations. Absent means
 * not loaded yet.
 */
export interface EmojiCatalogState {
  servers: IdMap<CustomEmoji[]>;
  mine: CustomEmoji[] | null;
}

export interface EmojiCatalogActions {
  setServerEmojis(serverId: string, emojis: CustomEmoji[]): void;
  setMyEmojis(emojis: CustomEmoji[]): void;
  /**
   * A server's catalogue changed: its list is replaced. Its emoji also show as external ones in the
   * lists of the user's other servers and in the user's own list, so those are dropped and load
   * again when next used.
   */
  applyServerEmojisChanged(serverId: string, emojis: CustomEmoji[]): void;
  reset(): void;
}

export type EmojiCatalogStore = EmojiCatalogState & EmojiCatalogActions;

const initialState = (): EmojiCatalogState => ({ servers: {}, mine: null });

export const useEmojiCatalogStore = create<EmojiCatalogStore>()((set) => ({
  ...initialState(),
  setServerEmojis: (serverId, emojis) => set((s) => ({ servers: setEntry(s.servers, serverId, emojis) })),
  setMyEmojis: (emojis) => set({ mine: emojis }),
  applyServerEmojisChanged: (serverId, emojis) =>
    set((s) => {
      let others = s.servers;
      for (const id of Object.keys(s.servers)) if (id !== serverId) others = removeEntry(others, id);
      return { servers: setEntry(others, serverId, emojis), mine: null };
    }),
  reset: () => set(initialState()),
}));

registerStoreReset('emojiCatalog', () => useEmojiCatalogStore.getState().reset());

/** Loads a server's list into the catalogue; rejects (leaving the catalogue as it was) when the request fails. */
export async function loadServerEmojis(serverId: string): Promise<CustomEmoji[]> {
  const list: unknown = await serverApi.getEmojis(serverId);
  const emojis = Array.isArray(list) ? (list as CustomEmoji[]) : [];
  useEmojiCatalogStore.getState().setServerEmojis(serverId, emojis);
  return emojis;
}

/** Loads the user's own list (conversations) into the catalogue. */
export async function loadMyEmojis(): Promise<CustomEmoji[]> {
  const list: unknown = await userApi.getEmojis();
  const emojis = Array.isArray(list) ? (list as CustomEmoji[]) : [];
  useEmojiCatalogStore.getState().setMyEmojis(emojis);
  return emojis;
}
