import type { FriendsOverview, UserSearchResult } from '../records';
import { path } from './path';
import { del, get, post } from './request';

export const friendsApi = {
  getOverview: async (): Promise<FriendsOverview> => get('/friends'),
  search: async (q: string): Promise<UserSearchResult[]> => get('/friends/search', { q }),
  sendRequest: async (targetUserId: string): Promise<void> => {
    await post('/friends/requests', { targetUserId });
  },
  acceptRequest: async (requestId: string): Promise<void> => {
    await post(path`/friends/requests/${requestId}/accept`);
  },
  rejectRequest: async (requestId: string): Promise<void> => {
    await post(path`/friends/requests/${requestId}/reject`);
  },
  cancelRequest: async (requestId: string): Promise<void> => {
    await del(path`/friends/requests/${requestId}`);
  },
  removeFriend: async (userId: string): Promise<void> => {
    await del(path`/friends/${userId}`);
  },
  blockUser: async (targetUserId: string): Promise<void> => {
    await post('/friends/blocks', { targetUserId });
  },
  unblockUser: async (userId: string): Promise<void> => {
    await del(path`/friends/blocks/${userId}`);
  },
};
