import { beforeEach, describe, expect, it } from 'vitest';
import type { Reaction } from '../records';
import { useChannelMessageStore } from './channelMessageStore';
import { useConversationStore } from './conversationStore';
import { useFriendsStore } from './friendsStore';
import { useHubStatusStore } from './hubStatusStore';
import { useNotificationStore } from './notificationStore';
import { useReadStateStore } from './readStateStore';
import { useServerStore } from './serverStore';
import { useVoiceStore } from './voiceStore';
import { member, message, messages, notification, participant, readState } from '../../testing/fixtures';

interface StoreLike<S> {
  getState(): S;
}

/**
 * One merge rule: arrange, act, then either check the new state or, with `same`,
 * require the very same state object (no re-render for a no-op).
 */
interface Case<S> {
  name: string;
  arrange?: (s: S) => void;
  act: (s: S) => void;
  check?: (s: S) => void;
  same?: boolean;
}

function runCases<S>(store: StoreLike<S>, reset: () => void, cases: Case<S>[]) {
  beforeEach(reset);
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    c.arrange?.(store.getState());
    const before = store.getState();
    c.act(before);
    const after = store.getState();
    if (c.same) expect(after).toBe(before);
    else expect(after).not.toBe(before);
    c.check?.(after);
  });
}

const ids = (list: Iterable<{ id: string }> | undefined) => [...(list ?? [])].map((m) => m.id);
const thumbs: Reaction[] = [
  { key: '👍', kind: 'unicode', unicodeEmoji: '👍', customEmoji: null, count: 2, reactedByCurrentUser: true },
];

describe('channel message timelines', () => {
  type S = ReturnType<typeof useChannelMessageStore.getState>;
  const seed = (s: S) => s.setMessages('c1', messages(1, 3), true, 'm1');

  runCases<S>(useChannelMessageStore, () => useChannelMessageStore.getState().reset(), [
    { name: 'append to an empty channel', act: (s) => s.appendMessage(message('m1')), check: (s) => expect(ids(s.messages.c1)).toEqual(['m1']) },
    {
      name: 'append of a newer message goes to the end',
      arrange: seed,
      act: (s) => s.appendMessage(messages(9, 9)[0]),
      check: (s) => expect(ids(s.messages.c1)).toEqual(['m1', 'm2', 'm3', 'm9']),
    },
    {
      // The sender's answer and the hub's event travel apart, so a message can arrive after a newer one.
      name: 'a message arriving after a newer one goes to its place in time; equal times keep arrival order',
      arrange: seed,
      act: (s) => {
        s.appendMessage(message('m9', { createdAt: s.messages.c1.at(1)!.createdAt }));
        s.appendMessage(message('m0', { createdAt: '2026-01-01T10:01:30.000Z' }));
      },
      check: (s) => expect(ids(s.messages.c1)).toEqual(['m1', 'm0', 'm2', 'm9', 'm3']),
    },
    { name: 'append of a known id (send answer + hub echo) is a no-op', arrange: seed, act: (s) => s.appendMessage(message('m2')), same: true },
    {
      name: 'update replaces in place',
      arrange: seed,
      act: (s) => s.updateMessage(message('m2', { content: 'edited', createdAt: s.messages.c1.at(1)!.createdAt })),
      check: (s) => {
        expect(ids(s.messages.c1)).toEqual(['m1', 'm2', 'm3']);
        expect(s.messages.c1.at(1)!.content).toBe('edited');
      },
    },
    { name: 'update of an unloaded message inserts nothing', arrange: seed, act: (s) => s.updateMessage(message('m7')), same: true },
    { name: 'update into an unloaded channel inserts nothing', act: (s) => s.updateMessage(message('m1', { channelId: 'c9' })), same: true },
    {
      name: 'delete removes only that message',
      arrange: seed,
      act: (s) => s.deleteMessage('c1', 'm2'),
      check: (s) => expect(ids(s.messages.c1)).toEqual(['m1', 'm3']),
    },
    { name: 'delete of an unknown id is a no-op', arrange: seed, act: (s) => s.deleteMessage('c1', 'm8'), same: true },
    {
      name: 'prepend adds only new messages, in page order, before the timeline',
      arrange: (s) => s.setMessages('c1', messages(3, 5), true, 'm3'),
      act: (s) => s.prependMessages('c1', messages(1, 4), false, null),
      check: (s) => {
        expect(ids(s.messages.c1)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5']);
        expect(s.messages.c1.at(2)!).toBe(useChannelMessageStore.getState().messages.c1.at(2)!);
        expect(s.hasMore.c1).toBe(false);
        expect(s.oldestId.c1).toBeNull();
      },
    },
    {
      name: 'reactions are replaced on that message only',
      arrange: seed,
      act: (s) => s.setMessageReactions('c1', 'm2', thumbs),
      check: (s) => {
        expect(s.messages.c1.at(1)!.reactions).toBe(thumbs);
        expect(s.messages.c1.at(0)!.reactions).toEqual([]);
      },
    },
    {
      name: 'the same reaction list again is a no-op',
      arrange: (s) => {
        seed(s);
        useChannelMessageStore.getState().setMessageReactions('c1', 'm2', thumbs);
      },
      act: (s) => s.setMessageReactions('c1', 'm2', thumbs),
      same: true,
    },
    {
      name: 'author profile reaches messages, quoted replies and reply targets',
      arrange: (s) => {
        s.setMessages('c1', [message('m1'), message('m2', { authorId: 'u2', replyTo: { authorId: 'u1', authorDisplayName: 'Ada', authorAvatarUrl: null, content: 'x', isDeleted: false } })], false, null);
        useChannelMessageStore.getState().setReplyTarget('c1', message('m1'));
      },
      act: (s) => s.updateAuthorProfile('u1', { authorDisplayName: 'Ada L.', authorAvatarUrl: '/a.png' }),
      check: (s) => {
        expect(s.messages.c1.at(0)!).toMatchObject({ authorDisplayName: 'Ada L.', authorAvatarUrl: '/a.png', authorUsername: 'ada' });
        expect(s.messages.c1.at(1)!.authorDisplayName).toBe('Ada');
        expect(s.messages.c1.at(1)!.replyTo).toMatchObject({ authorDisplayName: 'Ada L.', authorAvatarUrl: '/a.png' });
        expect(s.replyTargets.c1?.authorDisplayName).toBe('Ada L.');
      },
    },
    { name: 'author profile already current is a no-op', arrange: seed, act: (s) => s.updateAuthorProfile('u1', { authorDisplayName: 'Ada' }), same: true },
    { name: 'loading false on a fresh channel is a no-op', act: (s) => s.setLoading('c1', false), same: true },
    {
      name: 'the same jump target while loading is a no-op',
      arrange: (s) => s.queueJumpTarget({ channelId: 'c1', messageId: 'm1', source: 'reply' }),
      act: (s) => s.queueJumpTarget({ channelId: 'c1', messageId: 'm1', source: 'reply' }),
      same: true,
    },
    {
      name: 'a re-fetched newest page brings edits, deletions and missed messages',
      arrange: (s) => s.setMessages('c1', messages(1, 5), true, 'm1'),
      act: (s) => {
        const page = messages(3, 7).filter((m) => m.id !== 'm5');
        page[1] = { ...page[1], content: 'edited while away' };
        s.mergeNewestPage('c1', page, true, 'm3');
      },
      check: (s) => {
        expect(ids(s.messages.c1)).toEqual(['m1', 'm2', 'm3', 'm4', 'm6', 'm7']);
        expect(s.messages.c1.at(3)!.content).toBe('edited while away');
        expect(s.oldestId.c1).toBe('m1');
      },
    },
    {
      name: 'a re-fetched page that does not meet the timeline replaces it',
      arrange: (s) => s.setMessages('c1', messages(1, 2), false, null),
      act: (s) => s.mergeNewestPage('c1', messages(60, 62), true, 'm60'),
      check: (s) => {
        expect(ids(s.messages.c1)).toEqual(['m60', 'm61', 'm62']);
        expect(s.hasMore.c1).toBe(true);
        expect(s.oldestId.c1).toBe('m60');
      },
    },
    { name: 'a re-fetched page equal to the timeline is a no-op', arrange: seed, act: (s) => s.mergeNewestPage('c1', messages(1, 3), false, 'm1'), same: true },
  ]);
});

describe('conversation timelines', () => {
  type S = ReturnType<typeof useConversationStore.getState>;
  const dm = (id: string, authorId = 'u1') => ({ ...message(id, { authorId }), channelId: undefined, conversationId: 'd1' });
  runCases<S>(useConversationStore, () => useConversationStore.getState().reset(), [
    {
      name: 'append uses conversationId and de-duplicates',
      arrange: (s) => s.appendMessage(dm('m1')),
      act: (s) => {
        s.appendMessage(dm('m2'));
        useConversationStore.getState().appendMessage(dm('m1'));
      },
      check: (s) => expect(ids(s.messages.d1)).toEqual(['m1', 'm2']),
    },
    {
      name: 'profile change reaches summary members and last message',
      arrange: (s) =>
        s.upsertConversationSummary({
          id: 'd1',
          type: 'direct',
          name: null,
          members: [{ userId: 'u1', username: 'ada', displayName: 'Ada', avatarUrl: null, status: 'online', isOwner: false }],
          lastMessage: { authorId: 'u1', authorDisplayName: 'Ada', content: 'hi' },
          lastMessageAt: null,
          updatedAt: '2026-01-01T00:00:00Z',
        }),
      act: (s) => s.updateUserProfile('u1', { authorDisplayName: 'Ada L.', authorUsername: 'adal' }),
      check: (s) => {
        expect(s.summaries.d1.members[0]).toMatchObject({ displayName: 'Ada L.', username: 'adal' });
        expect(s.summaries.d1.lastMessage?.authorDisplayName).toBe('Ada L.');
      },
    },
    { name: 'profile change for nobody loaded is a no-op', act: (s) => s.updateUserProfile('u1', { authorDisplayName: 'X' }), same: true },
  ]);
});

describe('read state', () => {
  type S = ReturnType<typeof useReadStateStore.getState>;
  runCases<S>(useReadStateStore, () => useReadStateStore.getState().reset(), [
    {
      name: 'server snapshots set, clamp and clear per listed channel',
      arrange: (s) => {
        s.applySnapshot(readState('c2', { unreadCount: 4, lastReadMessageId: 'x' }));
        useReadStateStore.getState().applySnapshot(readState('other', { unreadCount: 7 }));
      },
      act: (s) =>
        s.setServerSnapshots(['c1', 'c2'], [readState('c1', { unreadCount: -3, firstUnreadMessageId: 'm5', lastReadAt: '2026-01-01T00:00:00Z' })]),
      check: (s) => {
        expect(s.counts).toEqual({ c1: 0, c2: 0, other: 7 });
        expect(s.firstUnreadMessageId).toEqual({ c1: 'm5' });
        expect(s.lastReadAt).toEqual({ c1: '2026-01-01T00:00:00Z' });
        expect(s.lastReadMessageId).toEqual({});
      },
    },
    {
      name: 'the same snapshot twice is a no-op',
      arrange: (s) => s.applySnapshot(readState('c1', { unreadCount: 2, lastReadMessageId: 'm1' })),
      act: (s) => s.applySnapshot(readState('c1', { unreadCount: 2, lastReadMessageId: 'm1' })),
      same: true,
    },
    {
      name: 'increments count and keeps the first unread marker',
      act: (s) => {
        s.incrementFromMessage('c1', 'm1', '2026-01-01T10:01:00Z');
        useReadStateStore.getState().incrementFromMessage('c1', 'm2', '2026-01-01T10:02:00Z');
      },
      check: (s) => {
        expect(s.counts.c1).toBe(2);
        expect(s.firstUnreadMessageId.c1).toBe('m1');
        expect(s.firstUnreadAt.c1).toBe('2026-01-01T10:01:00Z');
      },
    },
    {
      name: 'clearing the count leaves the markers',
      arrange: (s) => s.incrementFromMessage('c1', 'm1', 't1'),
      act: (s) => s.clearCount('c1'),
      check: (s) => {
        expect(s.counts.c1).toBe(0);
        expect(s.firstUnreadMessageId.c1).toBe('m1');
      },
    },
    { name: 'clearing a zero count is a no-op', arrange: (s) => s.clearCount('c1'), act: (s) => s.clearCount('c1'), same: true },
    { name: 'unchanged viewport is a no-op', arrange: (s) => s.setViewportState('c1', true), act: (s) => s.setViewportState('c1', true), same: true },
  ]);
});

describe('notifications', () => {
  type S = ReturnType<typeof useNotificationStore.getState>;
  const hydrate = (s: S) =>
    s.applyCenterSnapshot({
      notifications: [notification('n1', { createdAt: '2026-01-01T09:00:00Z' }), notification('n2', { createdAt: '2026-01-01T11:00:00Z', isRead: true, readAt: 'r' })],
      channelTagCounts: { c1: 2, c2: 0, c3: -1 },
      unreadCount: 1,
    });
  runCases<S>(useNotificationStore, () => useNotificationStore.getState().reset(), [
    {
      name: 'center snapshot sorts, keeps positive counts, clamps and hydrates',
      act: (s) => s.applyCenterSnapshot({ notifications: [notification('a', { createdAt: '2026-01-01T01:00:00Z' }), notification('b', { createdAt: '2026-01-02T01:00:00Z' })], channelTagCounts: { c1: 1, c2: 0 }, unreadCount: -2 }),
      check: (s) => {
        expect(ids(s.notifications)).toEqual(['b', 'a']);
        expect(s.channelTagCounts).toEqual({ c1: 1 });
        expect(s.unreadCount).toBe(0);
        expect(s.hydrated).toBe(true);
      },
    },
    {
      name: 'a new unread entry goes in order and counts',
      arrange: hydrate,
      act: (s) => s.upsertNotification(notification('n3', { createdAt: '2026-01-01T10:00:00Z' })),
      check: (s) => {
        expect(ids(s.notifications)).toEqual(['n2', 'n3', 'n1']);
        expect(s.unreadCount).toBe(2);
      },
    },
    {
      name: 'an unread entry stored as unread again does not count twice',
      arrange: hydrate,
      act: (s) => s.upsertNotification(notification('n1', { createdAt: '2026-01-01T09:00:00Z', body: 'changed' })),
      check: (s) => {
        expect(s.unreadCount).toBe(1);
        expect(s.notifications.find((n) => n.id === 'n1')?.body).toBe('changed');
      },
    },
    { name: 'an unread entry upserted as read lowers the count', arrange: hydrate, act: (s) => s.upsertNotification(notification('n1', { createdAt: '2026-01-01T09:00:00Z', isRead: true })), check: (s) => expect(s.unreadCount).toBe(0) },
    {
      name: 'marking one read lowers its channel tag count and the unread count',
      arrange: hydrate,
      act: (s) => s.markNotificationAsRead('n1'),
      check: (s) => {
        expect(s.notifications.find((n) => n.id === 'n1')).toMatchObject({ isRead: true });
        expect(s.notifications.find((n) => n.id === 'n1')?.readAt).toEqual(expect.any(String));
        expect(s.channelTagCounts).toEqual({ c1: 1 });
        expect(s.unreadCount).toBe(0);
      },
    },
    { name: 'marking an already read entry is a no-op', arrange: hydrate, act: (s) => s.markNotificationAsRead('n2'), same: true },
    { name: 'marking an unknown entry is a no-op', arrange: hydrate, act: (s) => s.markNotificationAsRead('zz'), same: true },
    {
      name: 'marking a channel read drops its tag count even without entries',
      arrange: (s) => s.applyCountsSnapshot({ unreadCount: 3, channelTagCounts: { c5: 3 } }),
      act: (s) => s.markChannelNotificationsAsRead('c5'),
      check: (s) => {
        expect(s.channelTagCounts).toEqual({});
        expect(s.unreadCount).toBe(3);
      },
    },
    {
      name: 'mark all read empties counts',
      arrange: hydrate,
      act: (s) => s.markAllNotificationsAsRead(),
      check: (s) => {
        expect(s.notifications.every((n) => n.isRead)).toBe(true);
        expect(s.channelTagCounts).toEqual({});
        expect(s.unreadCount).toBe(0);
      },
    },
    { name: 'an equal counts snapshot is a no-op', arrange: hydrate, act: (s) => s.applyCountsSnapshot({ unreadCount: 1, channelTagCounts: { c1: 2 } }), same: true },
    { name: 'decrement to zero removes the entry', arrange: hydrate, act: (s) => s.decrementChannelTagCount('c1', 2), check: (s) => expect(s.channelTagCounts).toEqual({}) },
  ]);
});

describe('friends', () => {
  type S = ReturnType<typeof useFriendsStore.getState>;
  const friend = { userId: 'u2', username: 'bo', displayName: 'Bo', avatarUrl: null, status: 'online', directConversationId: null, friendsSince: 't' };
  const overview = (s: S) =>
    s.applyOverview({
      friends: [friend],
      incomingRequests: [{ friendshipId: 'f1', createdAt: 't', user: { userId: 'u2', username: 'bo', displayName: 'Bo', avatarUrl: null, status: 'online' } }],
      blockedUsers: [{ userId: 'u3', username: 'cy', displayName: 'Cy', avatarUrl: null, blockedAt: 't' }],
    });
  runCases<S>(useFriendsStore, () => useFriendsStore.getState().reset(), [
    {
      name: 'overview replaces all five lists and marks loaded',
      arrange: (s) => s.setOverviewLoading(true),
      act: overview,
      check: (s) => {
        expect(s.friends).toEqual([friend]);
        expect(s.incomingRequests).toHaveLength(1);
        expect(s.outgoingRequests).toEqual([]);
        expect(s.blockedByUsers).toEqual([]);
        expect(s).toMatchObject({ overviewLoaded: true, overviewLoading: false });
      },
    },
    {
      name: 'profile change reaches friends, requests and blocks',
      arrange: overview,
      act: (s) => {
        s.updateUserProfile('u2', { displayName: 'Bo B.' });
        useFriendsStore.getState().updateUserProfile('u3', { avatarUrl: '/c.png' });
      },
      check: (s) => {
        expect(s.friends[0].displayName).toBe('Bo B.');
        expect(s.incomingRequests[0].user.displayName).toBe('Bo B.');
        expect(s.blockedUsers[0].avatarUrl).toBe('/c.png');
      },
    },
    { name: 'status of a stranger is a no-op', arrange: overview, act: (s) => s.updateFriendStatus('u9', 'idle'), same: true },
    { name: 'removing a stranger is a no-op', arrange: overview, act: (s) => s.removeFriend('u9'), same: true },
  ]);
});

describe('voice occupancy', () => {
  type S = ReturnType<typeof useVoiceStore.getState>;
  runCases<S>(useVoiceStore, () => useVoiceStore.getState().resetAll(), [
    {
      name: 'snapshot sets listed channels, empties listed ones without data, keeps others',
      arrange: (s) => {
        s.setChannelParticipantsSnapshot(['v1', 'v2', 'v3'], { v1: [participant('a')], v2: [participant('b')], v3: [participant('c')] });
      },
      act: (s) => s.setChannelParticipantsSnapshot(['v1', 'v2'], { v1: [participant('d')] }),
      check: (s) => {
        expect(s.channelParticipants.v1.map((p) => p.userId)).toEqual(['d']);
        expect(s.channelParticipants.v2).toEqual([]);
        expect(s.channelParticipants.v3.map((p) => p.userId)).toEqual(['c']);
      },
    },
    { name: 'an empty snapshot over empty lists is a no-op', arrange: (s) => s.setChannelParticipantsSnapshot(['v1'], {}), act: (s) => s.setChannelParticipantsSnapshot(['v1'], {}), same: true },
    {
      name: 'upsert replaces the same user and moves them last',
      arrange: (s) => s.setChannelParticipantsSnapshot(['v1'], { v1: [participant('a'), participant('b')] }),
      act: (s) => s.upsertChannelParticipant('v1', participant('a', { displayName: 'A2' })),
      check: (s) => expect(s.channelParticipants.v1.map((p) => p.displayName)).toEqual(['b', 'A2']),
    },
    { name: 'removing an absent user is a no-op', arrange: (s) => s.setChannelParticipantsSnapshot(['v1'], { v1: [participant('a')] }), act: (s) => s.removeChannelParticipant('v1', 'zz'), same: true },
    {
      name: 'room participants mirror into the active channel snapshot',
      arrange: (s) => s.setActiveChannel('v1'),
      act: (s) => s.addParticipant(participant('a')),
      check: (s) => {
        expect(s.participants.map((p) => p.userId)).toEqual(['a']);
        expect(s.channelParticipants.v1.map((p) => p.userId)).toEqual(['a']);
      },
    },
    {
      name: 'removing a participant drops their screen share and focus',
      arrange: (s) => {
        s.setActiveChannel('v1');
        const st = useVoiceStore.getState();
        st.setParticipants([participant('a'), participant('b')]);
        st.setScreenShares([{ userId: 'a', displayName: 'a', label: 'x', surfaceLabel: 'Screen', isLocal: false, videoTrack: null, audioTrack: null }]);
        st.setActiveScreenShareUserId('a');
      },
      act: (s) => s.removeParticipant('a'),
      check: (s) => {
        expect(s.participants.map((p) => p.userId)).toEqual(['b']);
        expect(s.channelParticipants.v1.map((p) => p.userId)).toEqual(['b']);
        expect(s.screenShares).toEqual([]);
        expect(s.activeScreenShareUserId).toBeNull();
      },
    },
    {
      name: 'resetConnection keeps who is where, resetAll does not',
      arrange: (s) => {
        s.setActiveChannel('v1');
        useVoiceStore.getState().addParticipant(participant('a'));
      },
      act: (s) => {
        s.resetConnection();
        const kept = useVoiceStore.getState();
        expect(kept.channelParticipants.v1).toHaveLength(1);
        expect(kept.participants).toEqual([]);
        expect(kept.activeChannelId).toBeNull();
        kept.resetAll();
      },
      check: (s) => expect(s.channelParticipants).toEqual({}),
    },
    { name: 'resetConnection on an idle store is a no-op', act: (s) => s.resetConnection(), same: true },
  ]);
});

describe('servers and members', () => {
  type S = ReturnType<typeof useServerStore.getState>;
  const server = (id: string) => ({ id, name: id, ownerId: 'u1', iconUrl: null, backgroundUrl: null, memberCount: 1, createdAt: 't', currentUserPermissions: [] });
  const channel = (id: string, serverId: string, type: 'text' | 'voice') => ({ id, serverId, name: id, type, topic: null, categoryId: null, position: 0 });
  const twoServers = (s: S) => {
    s.setServers([server('s1'), server('s2')]);
    const st = useServerStore.getState();
    st.setChannels('s1', [channel('v1', 's1', 'voice'), channel('t1', 's1', 'text')]);
    st.setMembers('s1', [member('u1'), member('u2')]);
    st.setMemberDirectoryPage('s1', { members: [member('u1')], nextCursor: 'cur' });
    st.setMembers('s2', [member('u2')]);
    st.setActiveServer('s1');
  };
  runCases<S>(useServerStore, () => useServerStore.getState().reset(), [
    {
      name: 'selecting a server picks its first text channel',
      arrange: twoServers,
      act: (s) => s.setActiveServer('s2'),
      check: (s) => expect(s).toMatchObject({ activeServerId: 's2', activeChannelId: null, activeTextChannelId: null }),
    },
    {
      name: 'removing the active server clears the selection and its maps',
      arrange: twoServers,
      act: (s) => s.removeServer('s1'),
      check: (s) => {
        expect(s).toMatchObject({ activeServerId: null, activeChannelId: null, activeTextChannelId: null });
        expect(ids(s.servers)).toEqual(['s2']);
        expect(s.channels.s1).toBeUndefined();
        expect(s.memberDirectoryState.s1).toBeUndefined();
      },
    },
    {
      name: 'removing another server keeps the selection',
      arrange: twoServers,
      act: (s) => s.removeServer('s2'),
      check: (s) => expect(s).toMatchObject({ activeServerId: 's1', activeChannelId: 't1', activeTextChannelId: 't1' }),
    },
    { name: 'updating an unknown server adds nothing', arrange: twoServers, act: (s) => s.updateServer(server('s9')), same: true },
    {
      name: 'a directory page repeating a member replaces it in place',
      arrange: (s) => s.setMemberDirectoryPage('s1', { members: [member('a'), member('b')], nextCursor: 'c1' }),
      act: (s) => s.appendMemberDirectoryPage('s1', { members: [member('b', { displayName: 'B2' }), member('c')], nextCursor: null }),
      check: (s) => {
        expect(s.memberDirectory.s1.map((m) => m.displayName)).toEqual(['A', 'B2', 'C']);
        expect(s.memberDirectoryState.s1).toEqual({ nextCursor: null, loading: false });
      },
    },
    {
      name: 'member field setters reach list and directory',
      arrange: twoServers,
      act: (s) => s.updateMemberMute('s1', 'u1', true),
      check: (s) => {
        expect(s.members.s1[0].isMuted).toBe(true);
        expect(s.memberDirectory.s1[0].isMuted).toBe(true);
        expect(s.members.s1[1].isMuted).toBe(false);
      },
    },
    {
      name: 'status reaches the member in every server',
      arrange: twoServers,
      act: (s) => s.updateMemberStatus('u2', 'dnd'),
      check: (s) => {
        expect(s.members.s1[1].status).toBe('dnd');
        expect(s.members.s2[0].status).toBe('dnd');
      },
    },
    { name: 'a status already held is a no-op', arrange: twoServers, act: (s) => s.updateMemberStatus('u2', 'online'), same: true },
    { name: 'loading flag keeps the cursor', arrange: twoServers, act: (s) => s.setMemberDirectoryLoading('s1', true), check: (s) => expect(s.memberDirectoryState.s1).toEqual({ nextCursor: 'cur', loading: true }) },
  ]);
});

describe('typing entries', () => {
  type S = ReturnType<typeof useHubStatusStore.getState>;
  const entry = (userId: string, displayName = userId) => ({ channelId: 'c1', userId, username: userId, displayName });
  runCases<S>(useHubStatusStore, () => useHubStatusStore.getState().reset(), [
    {
      name: 'a repeated sender is replaced and moves last',
      arrange: (s) => {
        s.setTyping('c1', entry('a'));
        useHubStatusStore.getState().setTyping('c1', entry('b'));
      },
      act: (s) => s.setTyping('c1', entry('a', 'A2')),
      check: (s) => expect(s.typing.c1.map((e) => e.displayName)).toEqual(['b', 'A2']),
    },
    { name: 'clearing the last entry removes the scope', arrange: (s) => s.setTyping('c1', entry('a')), act: (s) => s.clearTyping('c1', 'a'), check: (s) => expect(s.typing).toEqual({}) },
    { name: 'clearing an absent entry is a no-op', act: (s) => s.clearTyping('c1', 'a'), same: true },
  ]);
});
