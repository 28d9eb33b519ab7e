// Small record builders for the store and hub tests.
import type { ChannelMessage, ClientNotification, Member, ReadStateSnapshot, VoiceParticipant } from '../foundation/records';

export function message(id: string, overrides: Partial<ChannelMessage> = {}): ChannelMessage {
  return {
    id,
    channelId: 'c1',
    authorId: 'u1',
    authorUsername: 'ada',
    authorDisplayName: 'Ada',
    authorAvatarUrl: null,
    content: `text ${id}`,
    createdAt: '2026-01-01T10:00:00.000Z',
    editedAt: null,
    isDeleted: false,
    pinnedAt: null,
    replyTo: null,
    attachments: [],
    reactions: [],
    linkPreview: null,
    ...overrides,
  };
}

/** Messages m1..mN one minute apart, oldest first. */
export function messages(from: number, to: number, overrides: Partial<ChannelMessage> = {}): ChannelMessage[] {
  const out: ChannelMessage[] = [];
  for (let i = from; i <= to; i += 1) {
    out.push(message(`m${i}`, { createdAt: new Date(Date.UTC(2026, 0, 1, 10, i)).toISOString(), ...overrides }));
  }
  return out;
}

export function member(userId: string, overrides: Partial<Member> = {}): Member {
  return {
    userId,
    username: userId,
    displayName: userId.toUpperCase(),
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isBot: false,
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

export function notification(id: string, overrides: Partial<ClientNotification> = {}): ClientNotification {
  return {
    id,
    type: 'channelTag',
    rawType: 'user_tagged',
    channelId: 'c1',
    actorId: 'u2',
    actorDisplayName: 'Bo',
    actorAvatarUrl: null,
    title: '',
    body: 'hi',
    preview: 'hi',
    isRead: false,
    createdAt: '2026-01-01T10:00:00.000Z',
    readAt: null,
    ...overrides,
  };
}

export function participant(userId: string, overrides: Partial<VoiceParticipant> = {}): VoiceParticipant {
  return {
    userId,
    displayName: userId,
    avatarUrl: null,
    isMuted: false,
    isSpeaking: false,
    isScreenSharing: false,
    screenShareLabel: null,
    ...overrides,
  };
}

export function readState(channelId: string, overrides: Partial<ReadStateSnapshot> = {}): ReadStateSnapshot {
  return {
    channelId,
    unreadCount: 0,
    firstUnreadAt: null,
    firstUnreadMessageId: null,
    lastReadAt: null,
    lastReadMessageId: null,
    ...overrides,
  };
}
