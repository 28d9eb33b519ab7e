import { beforeEach, describe, expect, it, vi } from 'vitest';
import { conversationApi, messageApi } from '../../foundation/api';
import type { Reaction, ReactionCustomEmoji } from '../../foundation/records';
import { useChannelMessageStore, useConversationStore } from '../../foundation/stores';
import { message } from '../../testing/fixtures';
import { removeUserReaction, toggleOwnReaction, type ReactionScope } from './actions';
import type { ReactionTarget } from './emoji';
import { mergeOwnReaction, visibleReactions } from './merge';

const party: ReactionCustomEmoji = { id: 'e1', name: 'party', imageUrl: 'https://x.test/p.png', isAnimated: false };
const uni = (emoji: string, count: number, mine = false): Reaction => ({
  key: emoji,
  kind: 'unicode',
  unicodeEmoji: emoji,
  customEmoji: null,
  count,
  reactedByCurrentUser: mine,
});
const custom = (count: number, mine = false, emoji: ReactionCustomEmoji | null = party): Reaction => ({
  key: 'e1',
  kind: 'custom',
  unicodeEmoji: null,
  customEmoji: emoji,
  count,
  reactedByCurrentUser: mine,
});
const thumbs: ReactionTarget = { unicodeEmoji: '👍' };
const partyTarget: ReactionTarget = { customEmojiId: 'e1' };
const brief = (list: Reaction[]) => list.map((r) => `${r.unicodeEmoji ?? r.customEmoji?.name ?? r.key}:${r.count}${r.reactedByCurrentUser ? '*' : ''}`);

describe('merging the own reaction into a list', () => {
  it.each<[string, Reaction[], ReactionTarget, boolean, ReactionCustomEmoji | null, string[]]>([
    ['adding to a pill of two makes three and marks it', [uni('👍', 2)], thumbs, false, null, ['👍:3*']],
    ['adding a new emoji appends a pill of one', [uni('🔥', 1)], thumbs, false, null, ['🔥:1', '👍:1*']],
    ['adding what the user already holds keeps the count', [uni('👍', 2, true)], thumbs, false, null, ['👍:2*']],
    ['removing from a pill of one removes it', [uni('👍', 1, true), uni('🔥', 2)], thumbs, true, null, ['🔥:2']],
    ['removing lowers the count and clears the mark', [uni('👍', 3, true)], thumbs, true, null, ['👍:2']],
    ['removing an emoji nobody holds changes nothing', [uni('🔥', 1)], thumbs, true, null, ['🔥:1']],
    ['a count already at zero never goes below: the pill goes', [uni('👍', 0)], thumbs, true, null, []],
    ['a new custom emoji carries the picked emoji', [], partyTarget, false, party, ['party:1*']],
    ['a custom entry without its emoji takes it from the pick', [custom(1, false, null)], partyTarget, false, party, ['party:2*']],
    ['a custom emoji removed from its server (unknown) still counts by id', [], partyTarget, false, null, ['e1:1*']],
  ])('%s', (_name, list, target, remove, emoji, expected) => {
    expect(brief(mergeOwnReaction(list, target, remove, emoji))).toEqual(expected);
  });

  it('only reactions with a count are shown', () => {
    expect(brief(visibleReactions([uni('👍', 0), uni('🔥', 1)]))).toEqual(['🔥:1']);
  });
});

describe('toggling against the service and the hub', () => {
  const channel: ReactionScope = { kind: 'channel', channelId: 'c1', serverId: 's1' };
  const reactionsOf = () => useChannelMessageStore.getState().messages.c1.at(0)?.reactions ?? [];

  beforeEach(() => {
    vi.restoreAllMocks();
    useChannelMessageStore.getState().reset();
    useChannelMessageStore.getState().setMessages('c1', [message('m1', { channelId: 'c1', reactions: [uni('👍', 1)] })], false, 'm1');
  });

  it.each<[string, { reactions?: Reaction[] } | undefined, string[]]>([
    // A hub update (another user) lands while the request runs; a bare answer merges into the list as it is then.
    ['an answer without a list merges into the newest list', undefined, ['👍:3*']],
    ['an answer with a list replaces it', { reactions: [uni('👍', 7, true)] }, ['👍:7*']],
  ])('own add racing a hub update: %s', async (_name, answer, expected) => {
    let resolve!: (value: unknown) => void;
    const add = vi.spyOn(messageApi, 'addReaction').mockReturnValue(new Promise((r) => (resolve = r)) as never);
    const done = toggleOwnReaction(channel, 'm1', thumbs);
    useChannelMessageStore.getState().setMessageReactions('c1', 'm1', [uni('👍', 2)]);
    resolve(answer);
    expect(await done).toBe(true);
    expect(add).toHaveBeenCalledWith('c1', 'm1', thumbs);
    expect(brief(reactionsOf())).toEqual(expected);
  });

  it('a pick of an emoji the user holds removes it; a failure leaves the list as it was', async () => {
    useChannelMessageStore.getState().setMessageReactions('c1', 'm1', [uni('👍', 1, true)]);
    const remove = vi.spyOn(messageApi, 'removeReaction').mockResolvedValue(undefined as never);
    await toggleOwnReaction(channel, 'm1', thumbs);
    expect(remove).toHaveBeenCalled();
    expect(reactionsOf()).toEqual([]);
    vi.spyOn(messageApi, 'addReaction').mockRejectedValue(new Error('down'));
    expect(await toggleOwnReaction(channel, 'm1', thumbs)).toBe(false);
    expect(reactionsOf()).toEqual([]);
  });

  it("in a conversation the own row's removal goes through the own-reaction request", async () => {
    useConversationStore.getState().reset();
    useConversationStore.getState().setMessages('d1', [{ ...message('m1'), conversationId: 'd1', reactions: [uni('👍', 1, true)] } as never], false, 'm1');
    const own = vi.spyOn(conversationApi, 'removeReaction').mockResolvedValue({ reactions: [] });
    const byUser = vi.spyOn(messageApi, 'removeUserReaction');
    expect(await removeUserReaction({ kind: 'conversation', conversationId: 'd1' }, 'm1', 'me', thumbs)).toBe(true);
    expect(own).toHaveBeenCalledWith('d1', 'm1', thumbs);
    expect(byUser).not.toHaveBeenCalled();
    expect(useConversationStore.getState().messages.d1.at(0)?.reactions).toEqual([]);
  });
});
