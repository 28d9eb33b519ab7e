import type { ReactionTarget } from '../../foundation/api/types';
import type { CustomEmoji, Reaction } from '../../foundation/records';

export type { ReactionTarget };

/** The built-in picker set, in picker order. */
export const BUILTIN_EMOJI: readonly string[] =
  '😀.😁.😂.🤣.😅.😊.😍.😘.😎.🤩.😏.🤔.😴.😭.😡.🥳.🎉.✨.🔥.💯.👍.👎.🙏.👏.💖.💙.💚.💜.🤍.💔.👀.🫡.🤝.✅.❌.⚡.🌈.☕.🍯.🎮.🧠.🚀.🫶.🤯.😬.😄.😷.🤖'.split('.');

export function targetOf(reaction: Pick<Reaction, 'kind' | 'unicodeEmoji' | 'customEmoji' | 'key'>): ReactionTarget {
  if (reaction.kind === 'custom') return { customEmojiId: reaction.customEmoji?.id ?? reaction.key };
  return { unicodeEmoji: reaction.unicodeEmoji ?? reaction.key };
}

export function targetKey(target: ReactionTarget): string {
  return target.customEmojiId ?? target.unicodeEmoji ?? '';
}

/** The name shown for a reaction: the custom name, else the emoji text, else "emoji". */
export function emojiLabel(reaction: Pick<Reaction, 'customEmoji' | 'unicodeEmoji'>): string {
  return reaction.customEmoji?.name || reaction.unicodeEmoji || 'emoji';
}

/** Tooltip of a custom emoji in the picker: external ones name their server. */
export function customEmojiTitle(emoji: CustomEmoji): string {
  return emoji.isExternal && emoji.sourceServerName ? `${emoji.name} • ${emoji.sourceServerName}` : emoji.name;
}
