// Merge rules shared by channel and conversation timelines (lists ordered oldest first).
import type { Reaction, ReplyReference } from '../records';
import { mapList, mergeDefined, setEntry } from './shared';

export interface TimelineMessage {
  id: string;
  authorId: string;
  authorUsername?: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  createdAt: string;
  replyTo: ReplyReference | null;
  reactions: Reaction[];
}

export type AuthorProfileFields = Partial<{
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  authorUsername: string;
}>;

export function appendUnique<M extends { id: string }>(list: M[] | undefined, message: M): M[] | null {
  if (!list) return [message];
  // Repeats (send answer and hub echo) are recent: look from the end.
  for (let i = list.length - 1; i >= 0; i -= 1) if (list[i].id === message.id) return null;
  const next = list.slice();
  next.push(message);
  return next;
}

export function replaceById<M extends { id: string }>(list: M[] | undefined, message: M): M[] | null {
  if (!list) return null;
  const next = mapList(list, (item) => (item.id === message.id ? message : item));
  return next === list ? null : next;
}

/** Older page before the timeline, without the messages it already holds. */
export function prependUnique<M extends { id: string }>(list: M[] | undefined, older: M[]): M[] {
  if (!list || list.length === 0) return older;
  const known = new Set(list.map((item) => item.id));
  const fresh = older.filter((item) => !known.has(item.id));
  return fresh.length === 0 ? list : [...fresh, ...list];
}

export function withReactions<M extends TimelineMessage>(list: M[] | undefined, messageId: string, reactions: Reaction[]) {
  if (!list) return null;
  const next = mapList(list, (item) => (item.id === messageId && item.reactions !== reactions ? { ...item, reactions } : item));
  return next === list ? null : next;
}

export function withoutMessage<M extends { id: string }>(list: M[] | undefined, messageId: string): M[] | null {
  if (!list || !list.some((item) => item.id === messageId)) return null;
  return list.filter((item) => item.id !== messageId);
}

/** A message with the author's new profile applied to itself and to the reply it quotes. */
export function withAuthorProfile<M extends TimelineMessage>(message: M, userId: string, fields: AuthorProfileFields): M {
  let next = message.authorId === userId ? mergeDefined(message, fields as Partial<M>) : message;
  const reply = next.replyTo;
  if (reply && reply.authorId === userId) {
    const merged = mergeDefined(reply, {
      authorDisplayName: fields.authorDisplayName,
      authorAvatarUrl: fields.authorAvatarUrl,
    });
    if (merged !== reply) next = { ...next, replyTo: merged };
  }
  return next;
}

function timeOf(message: { createdAt: string }): number {
  const value = Date.parse(message.createdAt);
  return Number.isFinite(value) ? value : 0;
}

export interface MergedPage<M> {
  messages: M[];
  /** False when the page did not meet the loaded timeline and replaced it. */
  joined: boolean;
}

/**
 * Folds a freshly fetched newest page into a loaded timeline: known messages take
 * the page's version, missing ones are added in time order, and messages inside
 * the page's time span that the page no longer holds (deleted meanwhile) go away.
 * A page that does not overlap the timeline replaces it, since a gap lies between.
 */
export function mergeNewestPage<M extends TimelineMessage>(list: M[] | undefined, page: M[]): MergedPage<M> {
  if (!list || list.length === 0) return { messages: page, joined: false };
  if (page.length === 0) return { messages: list, joined: true };
  const pageById = new Map(page.map((item) => [item.id, item] as const));
  if (!list.some((item) => pageById.has(item.id))) return { messages: page, joined: false };
  const from = timeOf(page[0]);
  const to = timeOf(page[page.length - 1]);
  const kept: M[] = [];
  let changed = false;
  for (const item of list) {
    const fresh = pageById.get(item.id);
    if (fresh) {
      pageById.delete(item.id);
      if (fresh !== item && JSON.stringify(fresh) !== JSON.stringify(item)) {
        kept.push(fresh);
        changed = true;
      } else kept.push(item);
      continue;
    }
    const time = timeOf(item);
    if (time >= from && time <= to) {
      changed = true;
      continue;
    }
    kept.push(item);
  }
  if (pageById.size === 0) return { messages: changed ? kept : list, joined: true };
  const merged = [...kept, ...pageById.values()];
  // Stable sort: equal times keep the order they had.
  merged.sort((a, b) => timeOf(a) - timeOf(b));
  return { messages: merged, joined: true };
}

/** The per-timeline maps both message stores keep. */
export interface TimelinePages<M> {
  messages: Record<string, M[]>;
  hasMore: Record<string, boolean>;
  oldestId: Record<string, string | null>;
}

/** Fields to patch when a page replaces (`list`) or extends a timeline's loaded history. */
export function pageFields<M, S extends TimelinePages<M>>(
  s: S,
  id: string,
  list: M[],
  hasMore: boolean,
  oldestId: string | null | undefined,
): Partial<S> {
  return {
    messages: setEntry(s.messages, id, list),
    hasMore: setEntry(s.hasMore, id, hasMore),
    oldestId: setEntry(s.oldestId, id, oldestId ?? null),
  } as Partial<S>;
}
