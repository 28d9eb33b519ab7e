import { create } from 'zustand';
import type { BlockedUser, FriendEntry, FriendRequest, FriendsOverview, UserSearchResult } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { emptyList, mapList, mergeDefined, patch } from './shared';

export type FriendProfileFields = Partial<{ displayName: string; avatarUrl: string | null; username: string }>;

export interface FriendsStoreState {
  friends: FriendEntry[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  blockedByUsers: BlockedUser[];
  overviewLoaded: boolean;
  overviewLoading: boolean;
  searchQuery: string;
  searchResults: UserSearchResult[];
  searchLoading: boolean;
}

export interface FriendsStoreActions {
  applyOverview(overview: Partial<FriendsOverview> | null | undefined): void;
  setOverviewLoading(flag: boolean): void;
  updateFriendStatus(userId: string, status: string): void;
  updateUserProfile(userId: string, fields: FriendProfileFields): void;
  removeFriend(userId: string): void;
  setSearchQuery(query: string): void;
  setSearchResults(results: UserSearchResult[]): void;
  setSearchLoading(flag: boolean): void;
  clearSearch(): void;
  reset(): void;
}

export type FriendsStore = FriendsStoreState & FriendsStoreActions;

const initialState = (): FriendsStoreState => ({
  friends: emptyList(),
  incomingRequests: emptyList(),
  outgoingRequests: emptyList(),
  blockedUsers: emptyList(),
  blockedByUsers: emptyList(),
  overviewLoaded: false,
  overviewLoading: false,
  searchQuery: '',
  searchResults: emptyList(),
  searchLoading: false,
});

function listOf<T>(value: T[] | undefined | null): T[] {
  return Array.isArray(value) ? value : emptyList<T>();
}

export const useFriendsStore = create<FriendsStore>()((set) => ({
  ...initialState(),

  applyOverview: (overview) =>
    set((s) => ({
      ...s,
      friends: listOf(overview?.friends),
      incomingRequests: listOf(overview?.incomingRequests),
      outgoingRequests: listOf(overview?.outgoingRequests),
      blockedUsers: listOf(overview?.blockedUsers),
      blockedByUsers: listOf(overview?.blockedByUsers),
      overviewLoaded: true,
      overviewLoading: false,
    })),
  setOverviewLoading: (flag) => set((s) => patch(s, { overviewLoading: flag })),
  updateFriendStatus: (userId, status) =>
    set((s) => patch(s, { friends: mapList(s.friends, (f) => (f.userId === userId ? mergeDefined(f, { status }) : f)) })),
  updateUserProfile: (userId, fields) =>
    set((s) => {
      const given = { displayName: fields.displayName, avatarUrl: fields.avatarUrl, username: fields.username };
      const request = (r: FriendRequest) => {
        if (r.user?.userId !== userId) return r;
        const user = mergeDefined(r.user, given);
        return user === r.user ? r : { ...r, user };
      };
      const blocked = (b: BlockedUser) => (b.userId === userId ? mergeDefined(b, given) : b);
      return patch(s, {
        friends: mapList(s.friends, (f) => (f.userId === userId ? mergeDefined(f, given) : f)),
        incomingRequests: mapList(s.incomingRequests, request),
        outgoingRequests: mapList(s.outgoingRequests, request),
        blockedUsers: mapList(s.blockedUsers, blocked),
        blockedByUsers: mapList(s.blockedByUsers, blocked),
        searchResults: mapList(s.searchResults, (r) => (r.userId === userId ? mergeDefined(r, given) : r)),
      });
    }),
  removeFriend: (userId) =>
    set((s) => (s.friends.some((f) => f.userId === userId) ? { ...s, friends: s.friends.filter((f) => f.userId !== userId) } : s)),
  setSearchQuery: (query) => set((s) => patch(s, { searchQuery: query })),
  setSearchResults: (results) => set((s) => patch(s, { searchResults: results })),
  setSearchLoading: (flag) => set((s) => patch(s, { searchLoading: flag })),
  clearSearch: () => set((s) => patch(s, { searchQuery: '', searchResults: emptyList(), searchLoading: false })),
  reset: () => set((s) => ({ ...s, ...initialState() })),
}));

registerStoreReset('friends', () => useFriendsStore.getState().reset());
