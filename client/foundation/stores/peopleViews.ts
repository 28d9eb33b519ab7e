// Which person card is open: the member popout beside a name or avatar, and the profile modal.
// Shared so member lists, messages and the user panel can open them without the social feature.
import { create } from 'zustand';
import { registerStoreReset } from '../session/resetRegistry';

export type PopoutSource = 'member-list' | 'message-author' | 'message-mention';

export interface PopoutRequest {
  serverId: string;
  userId: string;
  anchorRect: { top: number; right: number; left: number };
  source: PopoutSource;
}

export const usePopoutStore = create<{
  popout: PopoutRequest | null;
  openPopout(request: PopoutRequest): void;
  closePopout(): void;
}>()((set) => ({
  popout: null,
  openPopout: (request) => set({ popout: request }),
  closePopout: () => set({ popout: null }),
}));

export interface ProfileRequest {
  userId: string;
  serverId: string | null;
}

export const useProfileStore = create<{
  profile: ProfileRequest | null;
  openProfile(userId: string, serverId: string | null): void;
  closeProfile(): void;
}>()((set) => ({
  profile: null,
  openProfile: (userId, serverId) => set({ profile: { userId, serverId } }),
  closeProfile: () => set({ profile: null }),
}));

/** The popout request for an element on screen. */
export function popoutRequestFor(serverId: string, userId: string, anchor: Element, source: PopoutSource): PopoutRequest {
  const rect = anchor.getBoundingClientRect();
  return { serverId, userId, anchorRect: { top: rect.top, right: rect.right, left: rect.left }, source };
}

registerStoreReset('popout', () => usePopoutStore.getState().closePopout());
registerStoreReset('profile', () => useProfileStore.getState().closeProfile());
