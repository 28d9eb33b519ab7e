// Named points of the start-up, as performance marks: free to set, read by bench/host-startup
// over DevTools to break the start-up down.
export function markStartup(step: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(`parlint:${step}`);
}
