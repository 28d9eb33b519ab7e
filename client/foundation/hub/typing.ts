import { useHubStatusStore } from '../stores/hubStatusStore';
import type { TypingEntry } from '../records';
import { hubSession } from './session';

export const TYPING_VISIBLE_MS = 3000;

/** Shows that someone types in a channel or conversation; each new event restarts the expiry. */
export function showTyping(scopeId: string, entry: TypingEntry): void {
  useHubStatusStore.getState().setTyping(scopeId, entry);
  const key = `${scopeId}:${entry.userId}`;
  const previous = hubSession.typingTimers.get(key);
  if (previous) clearTimeout(previous);
  hubSession.typingTimers.set(
    key,
    setTimeout(() => {
      hubSession.typingTimers.delete(key);
      useHubStatusStore.getState().clearTyping(scopeId, entry.userId);
    }, TYPING_VISIBLE_MS),
  );
}

/** Someone stopped typing early (their message arrived). */
export function hideTyping(scopeId: string, userId: string): void {
  const key = `${scopeId}:${userId}`;
  const timer = hubSession.typingTimers.get(key);
  if (!timer) return;
  clearTimeout(timer);
  hubSession.typingTimers.delete(key);
  useHubStatusStore.getState().clearTyping(scopeId, userId);
}

export function clearAllTyping(): void {
  const store = useHubStatusStore.getState();
  for (const [key, timer] of hubSession.typingTimers) {
    clearTimeout(timer);
    const split = key.lastIndexOf(':');
    store.clearTyping(key.slice(0, split), key.slice(split + 1));
  }
  hubSession.typingTimers.clear();
}
