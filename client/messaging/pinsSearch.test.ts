import { beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../foundation/api';
import { useChannelMessageStore } from '../foundation/stores';
import { member, message, messages } from '../testing/fixtures';
import { jumpWindowDetached, loadChannelMessages } from './actions';
import { appendResults, pinPreview, searchExcerpt, searchPageOf, type ExcerptContext } from './pinsSearch';

const ADA = '11111111-1111-4111-8111-111111111111';
const ctx: ExcerptContext = { members: [member(ADA, { username: 'ada', displayName: 'Ada', nickname: null })], roles: [], locale: 'en' };

describe('excerpts decode mentions before cutting', () => {
  const mentionFirst = `<@${ADA}> ` + 'x'.repeat(196); // decodes to "@Ada " + 196 = 201 characters
  it.each([
    ['search: 177 characters and "..."', searchExcerpt, 177],
    ['pins: 157 characters and "..."', pinPreview, 157],
  ] as const)('%s', (_name, cut, keep) => {
    const text = cut(message('m1', { content: mentionFirst }), ctx);
    expect(text.startsWith('@Ada x')).toBe(true);
    expect(text).not.toContain(ADA);
    expect(text).toHaveLength(keep + 3);
    expect(text.endsWith('...')).toBe(true);
  });

  it('a token the cut would have split is never half shown', () => {
    // Raw, the token would straddle the 177th character; decoded, the name sits whole inside it.
    const text = searchExcerpt(message('m1', { content: 'y'.repeat(170) + `<@${ADA}>` + 'z'.repeat(20) }), ctx);
    expect(text).toContain('@Ada');
    expect(text).not.toContain('<@');
  });

  it.each([
    ['a short text as it is', { content: '  hi <@' + ADA + '>  ' }, 'hi @Ada'],
    ['attachments only', { content: '', attachments: [{ id: 'a' }, { id: 'b' }] as never }, '2 attachment message'],
    ['nothing', { content: '   ' }, 'No content available'],
  ] as const)('%s', (_name, over, expected) => {
    expect(searchExcerpt(message('m1', over), ctx)).toBe(expected);
  });
});

describe('search answers', () => {
  it.each([
    ['a bare list has no further pages', [message('m1')], ['m1'], null],
    ['messages and a cursor', { messages: [message('m1')], beforeMessageId: 'm1' }, ['m1'], 'm1'],
    ['results holding message and excerpt', { results: [{ message: message('m2'), excerpt: ' hi ' }, { excerpt: 'no message' }], nextCursor: 'c' }, ['m2'], 'c'],
  ] as const)('%s', (_name, answer, ids, cursor) => {
    const page = searchPageOf(answer as never, ctx);
    expect(page.results.map((r) => r.message.id)).toEqual(ids);
    expect(page.cursor).toBe(cursor);
  });

  it('a next page adds only messages not listed yet', () => {
    const first = searchPageOf([message('m1'), message('m2')], ctx).results;
    const next = searchPageOf([message('m2'), message('m3')], ctx).results;
    expect(appendResults(first, next).map((r) => r.message.id)).toEqual(['m1', 'm2', 'm3']);
  });
});

describe('a jump window detached from the live end', () => {
  const store = () => useChannelMessageStore.getState();
  const contextAround = (target: number, after: number) => ({
    messages: messages(target - 25, target + after),
    hasOlder: true,
    messageId: `m${target}`,
  });

  beforeEach(() => {
    vi.restoreAllMocks();
    store().reset();
  });

  it.each([
    ['a full side of newer messages', 25, true],
    ['the live end inside the window', 3, false],
  ] as const)('%s: detached = %s', async (_name, after, detached) => {
    vi.spyOn(messageApi, 'getMessageContext').mockResolvedValue(contextAround(100, after) as never);
    const target = { channelId: 'c1', messageId: 'm100', source: 'reply' } as const;
    store().queueJumpTarget(target);
    await loadChannelMessages('c1', target);
    expect(jumpWindowDetached(store().messages.c1.toArray(), 'm100')).toBe(detached);
    expect(store().detached.c1 ?? null).toBe(detached ? 'window' : null);

    // A new message is appended only to a window that reaches the live end.
    const before = store().messages.c1;
    store().appendMessage(messages(999, 999, { channelId: 'c1' })[0]);
    if (detached) {
      expect(store().messages.c1).toBe(before);
      expect(store().detached.c1).toBe('newer');
    } else expect(store().messages.c1.at(-1)?.id).toBe('m999');
  });

  it('the newest page replaces the window and reattaches it', async () => {
    store().setMessages('c1', messages(1, 10), true, 'm1');
    store().setDetached('c1', 'newer');
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: messages(950, 999), hasMore: true, oldestId: 'm950' } as never);
    await loadChannelMessages('c1', null);
    expect(store().messages.c1.at(0)?.id).toBe('m950');
    expect(store().detached.c1).toBeUndefined();
    store().appendMessage(messages(1000, 1000, { channelId: 'c1' })[0]);
    expect(store().messages.c1.at(-1)?.id).toBe('m1000');
  });

  it('a live message that arrived while the first page was on its way stays after it', async () => {
    let answer!: (page: unknown) => void;
    vi.spyOn(messageApi, 'getMessages').mockReturnValue(new Promise((resolve) => (answer = resolve)) as never);
    const loading = loadChannelMessages('c1', null);
    store().appendMessage(messages(51, 51, { channelId: 'c1' })[0]);
    answer({ messages: messages(1, 50), hasMore: true, oldestId: 'm1' });
    await loading;
    expect(store().messages.c1.length).toBe(51);
    expect(store().messages.c1.at(-1)?.id).toBe('m51');
    expect(store().hasMore.c1).toBe(true);
  });
});
