// Named points of the start-up, as performance marks: free to set, read by bench/host-startup
// over DevTools to break the start-up down.
export function markStartup(step: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(`parlint:${step}`);
}

/**
 * Runs `work` once the page has loaded and its thread first goes idle, so work nobody waits for
 * (test hooks of local builds, say) does not compete with the start-up for the thread.
 */
export function afterStartup(work: () => void): void {
  const whenIdle = () => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => work());
    else setTimeout(work, 0);
  };
  if (document.readyState === 'complete') whenIdle();
  else window.addEventListener('load', whenIdle, { once: true });
}
