import { hasStoredSession, useAuthStore } from '../session/store';
import { useWorkspaceLoadStore } from './liveStart';

// Named points of the start-up, as performance marks: free to set, read by bench/host-startup
// over DevTools to break the start-up down.
export function markStartup(step: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(`parlint:${step}`);
}

/**
 * Runs `work` once start-up is over, so work nobody waits for (test hooks of local builds, say)
 * does not compete with it for the thread: after the page's load event, and with a stored session
 * once the workspace has loaded (or the session ended instead), then when the thread goes idle.
 */
export function afterStartup(work: () => void): void {
  const whenIdle = () => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => work());
    else setTimeout(work, 0);
  };
  const afterWorkspace = () => {
    if (!hasStoredSession() || useWorkspaceLoadStore.getState().loaded) return whenIdle();
    let wasSignedIn = useAuthStore.getState().isAuthenticated;
    const stops: (() => void)[] = [];
    const done = () => {
      for (const stop of stops) stop();
      whenIdle();
    };
    stops.push(useWorkspaceLoadStore.subscribe((state) => state.loaded && done()));
    stops.push(
      useAuthStore.subscribe((state) => {
        if (wasSignedIn && !state.isAuthenticated) done();
        wasSignedIn = state.isAuthenticated;
      }),
    );
  };
  if (document.readyState === 'complete') afterWorkspace();
  else window.addEventListener('load', afterWorkspace, { once: true });
}
