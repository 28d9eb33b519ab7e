// Row decisions of the timeline: grouping, the unread accent, the bottom test.
import type { TypingEntry } from '../foundation/records';

export const GROUP_GAP_MS = 300_000;
export const BOTTOM_THRESHOLD_PX = 120;
export const PAGE_BACK_THRESHOLD_PX = 100;
export const HIGHLIGHT_MS = 2600;

interface Groupable {
  authorId: string;
  createdAt: string;
}

/** A header starts a group: first row, another author, or more than 5 minutes later. */
export function showsHeader(list: readonly Groupable[], index: number): boolean {
  if (index === 0) return true;
  const current = list[index];
  const previous = list[index - 1];
  if (current.authorId !== previous.authorId) return true;
  const gap = Date.parse(current.createdAt) - Date.parse(previous.createdAt);
  return Number.isFinite(gap) ? gap > GROUP_GAP_MS : false;
}

export interface UnreadMarkers {
  currentUserId: string | null | undefined;
  /** joinedAt of the user's member record in the active server. */
  joinedAt: string | null | undefined;
  firstUnreadMessageId: string | null | undefined;
  firstUnreadAt: string | null | undefined;
}

export function hasUnreadAccent(message: { id: string; authorId: string; createdAt: string }, markers: UnreadMarkers): boolean {
  if (message.authorId === markers.currentUserId) return false;
  const time = Date.parse(message.createdAt);
  if (!Number.isFinite(time)) return false;
  if (markers.joinedAt) {
    const joined = Date.parse(markers.joinedAt);
    if (Number.isFinite(joined) && time <= joined) return false;
  }
  if (markers.firstUnreadMessageId && message.id === markers.firstUnreadMessageId) return true;
  if (markers.firstUnreadAt) {
    const first = Date.parse(markers.firstUnreadAt);
    return Number.isFinite(first) && time > first;
  }
  return false;
}

export function distanceFromBottom(el: { scrollHeight: number; scrollTop: number; clientHeight: number }): number {
  return el.scrollHeight - el.scrollTop - el.clientHeight;
}

export function isAtBottom(el: { scrollHeight: number; scrollTop: number; clientHeight: number }): boolean {
  return distanceFromBottom(el) < BOTTOM_THRESHOLD_PX;
}

export type TypingText = { key: 'typing.one'; params: { name: string } } | { key: 'typing.two'; params: { first: string; second: string } } | { key: 'typing.many'; params: { count: number } } | null;

export function typingText(entries: readonly TypingEntry[] | undefined): TypingText {
  const list = entries ?? [];
  const name = (e: TypingEntry) => e.displayName || e.username;
  if (list.length === 0) return null;
  if (list.length === 1) return { key: 'typing.one', params: { name: name(list[0]) } };
  if (list.length === 2) return { key: 'typing.two', params: { first: name(list[0]), second: name(list[1]) } };
  return { key: 'typing.many', params: { count: list.length } };
}

/** Collapsed whitespace, cut to max characters. */
export function previewText(text: string, max: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return Array.from(flat).length > max ? Array.from(flat).slice(0, max).join('') : flat;
}
