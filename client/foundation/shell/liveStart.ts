import { create } from 'zustand';

/**
 * Whether the workspace has asked for the live connection yet in this session. Until it
 * has, "disconnected" only means "not started", which is no reason for a banner.
 */
export const useLiveStartStore = create<{ requested: boolean }>()(() => ({ requested: false }));

export const markLiveStartRequested = (requested: boolean) => useLiveStartStore.setState({ requested });

/** Whether the workspace page has finished its initial load in this session. */
export const useWorkspaceLoadStore = create<{ loaded: boolean }>()(() => ({ loaded: false }));

export const markWorkspaceLoaded = (loaded: boolean) => useWorkspaceLoadStore.setState({ loaded });

/**
 * Resolves once the initial load is over. A server opened from a link before that would be
 * replaced by the loaded list and the first-server selection that ends the load.
 */
export function workspaceLoaded(): Promise<void> {
  if (useWorkspaceLoadStore.getState().loaded) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = useWorkspaceLoadStore.subscribe((state) => {
      if (!state.loaded) return;
      stop();
      resolve();
    });
  });
}
