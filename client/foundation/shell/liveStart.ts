import { create } from 'zustand';

/**
 * Whether the workspace has asked for the live connection yet in this session. Until it
 * has, "disconnected" only means "not started", which is no reason for a banner.
 */
export const useLiveStartStore = create<{ requested: boolean }>()(() => ({ requested: false }));

export const markLiveStartRequested = (requested: boolean) => useLiveStartStore.setState({ requested });
