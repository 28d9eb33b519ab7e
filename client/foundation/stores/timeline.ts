// Merge rules shared by channel and conversation timelines (lists ordered oldest first).
import type { Reaction, ReplyReference } from '../records';
import { MessageList } from './messageList';
import { mergeDefined, setEntry } from './shared';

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

function timeOf(message: { createdAt: string }): number {
  const value = Date.parse(message.createdAt);
  return Number.isFinite(value) ? value : 0;
}

/**
 * The timeline with a new message at its place in time: after the last one as a rule, further
 * back when it arrives after a newer one (the sender's answer and the hub travel apart).
 */
export function appendUnique<M extends { id: string; createdAt: string }>(
  list: MessageList<M> | undefined,
  message: M,
): MessageList<M> | null {
  if (!list) return MessageList.from([message]);
  const last = list.at(list.length - 1);
  const time = timeOf(message);
  if (!last || timeOf(last) <= time) return list.append(message);
  return list.insertAt(list.lastIndexWhere((item) => timeOf(item) <= time) + 1, message);
}

export function replaceById<M extends { id: string }>(list: MessageList<M> | undefined, message: M): MessageList<M> | null {
  return list ? list.update(message.id, () => message) : null;
}

/** Older page before the timeline, without the messages it already holds. */
export function prependUnique<M extends { id: string }>(list: MessageList<M> | undefined, older: M[]): MessageList<M> {
  return list ? list.prepend(older) : MessageList.from(older);
}

export function withReactions<M extends TimelineMessage>(list: MessageList<M> | undefined, messageId: string, reactions: Reaction[]) {
  return list ? list.update(messageId, (item) => (item.reactions !== reactions ? { ...item, reactions } : item)) : null;
}

export function withoutMessage<M extends { id: string }>(list: MessageList<M> | undefined, messageId: string): MessageList<M> | null {
  return list ? list.remove(messageId) : null;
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

export interface MergedPage<M extends { id: string }> {
  messages: MessageList<M>;
  /**
   * True when the timeline still reaches back past the page, so its own paging (more history,
   * oldest id) stays; false when the page replaced it or now begins it.
   */
  keepsPaging: boolean;
}

/**
 * Folds a freshly fetched newest page into a loaded timeline: known messages take
 * the page's version, missing ones are added in time order, and messages inside
 * the page's time span that the page no longer holds (deleted meanwhile) go away.
 * A page that does not overlap the timeline replaces it, since a gap lies between, unless the
 * timeline holds only newer messages: those were added live after the page was taken.
 */
export function mergeNewestPage<M extends TimelineMessage>(loaded: MessageList<M> | undefined, page: M[]): MergedPage<M> {
  if (!loaded || loaded.length === 0) return { messages: MessageList.from(page), keepsPaging: false };
  if (page.length === 0) return { messages: loaded, keepsPaging: true };
  if (!page.some((item) => loaded.has(item.id))) {
    // A timeline that only holds messages newer than the page (added live while it was on its
    // way) follows it; anything else lies past a gap and goes.
    const follows = timeOf(loaded.at(0) as M) >= timeOf(page[page.length - 1]);
    return { messages: MessageList.from(follows ? [...page, ...loaded] : page), keepsPaging: false };
  }
  const pageById = new Map(page.map((item) => [item.id, item] as const));
  const from = timeOf(page[0]);
  const to = timeOf(page[page.length - 1]);
  const kept: M[] = [];
  let changed = false;
  for (const item of loaded) {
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
  // A timeline that only held messages added live (a send, a hub event) now begins with the
  // page, whose paging then applies; one that reached back as far keeps its own.
  const reachesBack = (list: { at(index: number): M | undefined }) => {
    const first = list.at(0);
    return !!first && loaded.has(first.id);
  };
  if (pageById.size === 0) {
    const messages = changed ? MessageList.from(kept) : loaded;
    return { messages, keepsPaging: reachesBack(messages) };
  }
  const merged = [...kept, ...pageById.values()];
  // Stable sort: equal times keep the order they had.
  merged.sort((a, b) => timeOf(a) - timeOf(b));
  return { messages: MessageList.from(merged), keepsPaging: reachesBack(merged) };
}

/** The per-timeline maps both message stores keep. */
export interface TimelinePages<M extends { id: string }> {
  messages: Record<string, MessageList<M>>;
  hasMore: Record<string, boolean>;
  oldestId: Record<string, string | null>;
}

/** Fields to patch when a page replaces (`list`) or extends a timeline's loaded history. */
export function pageFields<M extends { id: string }, S extends TimelinePages<M>>(
  s: S,
  id: string,
  list: MessageList<M>,
  hasMore: boolean,
  oldestId: string | null | undefined,
): Partial<S> {
  return {
    messages: setEntry(s.messages, id, list),
    hasMore: setEntry(s.hasMore, id, hasMore),
    oldestId: setEntry(s.oldestId, id, oldestId ?? null),
  } as Partial<S>;
}
