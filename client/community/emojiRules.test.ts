import { describe, expect, it } from 'vitest';
import { clipEmojiName, emojiCreateProblem, emojiRenameValue, isAnimatedEmojiFile } from './emojiRules';

describe('custom emoji name rules', () => {
  it.each([
    ['no file and no name', null, '', 'fileRequired'],
    ['no file, a name', null, 'wave', 'fileRequired'],
    ['a file, a blank name', {}, '   ', 'nameRequired'],
    ['a file and a name', {}, ' wave ', null],
  ] as const)('create with %s', (_, file, name, problem) => {
    expect(emojiCreateProblem(file, name)).toBe(problem);
  });

  it('keeps the first 32 characters of a longer name', () => {
    expect(clipEmojiName('a'.repeat(40))).toBe('a'.repeat(32));
    expect(clipEmojiName('wave')).toBe('wave');
  });

  it.each([
    ['  party  ', 'party'],
    ['   ', null],
    ['', null],
  ] as const)('rename %j sends %j', (draft, sent) => {
    expect(emojiRenameValue(draft)).toBe(sent);
  });

  it.each([
    ['wave.png', 'image/png', false],
    ['wave.gif', 'image/gif', true],
    ['WAVE.GIF', 'application/octet-stream', true],
    ['wave.webp', 'image/gif', true],
    ['gif.png', 'image/png', false],
  ] as const)('%s reported as %s is animated: %s', (name, type, animated) => {
    expect(isAnimatedEmojiFile({ name, type })).toBe(animated);
  });
});
