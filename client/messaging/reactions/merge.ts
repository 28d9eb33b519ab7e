// The reaction list a change leaves behind when the service answers without one.
import type { Reaction, ReactionCustomEmoji } from '../../foundation/records';
import type { ReactionTarget } from './emoji';

/** Only reactions someone still holds are drawn. */
export function visibleReactions(list: readonly Reaction[]): Reaction[] {
  return list.filter((r) => r.count > 0);
}

function matches(reaction: Reaction, target: ReactionTarget): boolean {
  if (target.customEmojiId) return reaction.kind === 'custom' && (reaction.customEmoji?.id ?? reaction.key) === target.customEmojiId;
  return reaction.kind === 'unicode' && (reaction.unicodeEmoji ?? reaction.key) === target.unicodeEmoji;
}

/** Whether the user's own reaction with this emoji is among the visible ones (a pick then removes it). */
export function hasOwnReaction(list: readonly Reaction[], target: ReactionTarget): boolean {
  return visibleReactions(list).some((r) => r.reactedByCurrentUser && matches(r, target));
}

/** Applies the user's own add or remove to a list. */
export function mergeOwnReaction(
  list: readonly Reaction[],
  target: ReactionTarget,
  remove: boolean,
  customEmoji: ReactionCustomEmoji | null = null,
): Reaction[] {
  const index = list.findIndex((r) => matches(r, target));
  const key = target.customEmojiId ?? target.unicodeEmoji ?? '';
  if (index < 0) {
    if (remove) return list.slice();
    const added: Reaction = {
      key,
      kind: target.customEmojiId ? 'custom' : 'unicode',
      unicodeEmoji: target.customEmojiId ? null : (target.unicodeEmoji ?? null),
      customEmoji: target.customEmojiId ? customEmoji : null,
      count: 1,
      reactedByCurrentUser: true,
    };
    return [...list, added];
  }
  const found = list[index];
  const count = remove ? Math.max(0, found.count - 1) : found.reactedByCurrentUser ? found.count : found.count + 1;
  if (count === 0) return list.filter((_, i) => i !== index);
  const known =
    found.customEmoji ??
    (target.customEmojiId ? customEmoji ?? list.find((r) => r.customEmoji?.id === target.customEmojiId)?.customEmoji ?? null : null);
  const next = list.slice();
  next[index] = { ...found, key, count, reactedByCurrentUser: !remove, customEmoji: known };
  return next;
}
