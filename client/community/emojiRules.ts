// The custom emoji form's rules: name length, what a create needs, and which files are animated.

export const EMOJI_NAME_MAX = 32;
export const EMOJI_FILE_TYPES = 'image/png,image/gif,image/webp';
export const SERVER_PICTURE_TYPES = 'image/png,image/jpeg,image/webp';

/** What the name field keeps of typed or pasted text. */
export const clipEmojiName = (text: string): string => text.slice(0, EMOJI_NAME_MAX);

/** A GIF by its reported type, or by its name when the type says something else. */
export function isAnimatedEmojiFile(file: { name: string; type: string }): boolean {
  return file.type === 'image/gif' || file.name.toLowerCase().endsWith('.gif');
}

export type EmojiCreateProblem = 'fileRequired' | 'nameRequired';

/** Why a create cannot be sent yet, checked in the order the form reports them; null when it can. */
export function emojiCreateProblem(file: unknown, name: string): EmojiCreateProblem | null {
  if (!file) return 'fileRequired';
  if (!name.trim()) return 'nameRequired';
  return null;
}

/** The name a rename sends, or null when only blanks are left. */
export function emojiRenameValue(draft: string): string | null {
  const name = draft.trim();
  return name ? name : null;
}
