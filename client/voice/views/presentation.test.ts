import { describe, expect, it } from 'vitest';
import { participant } from '../../testing/fixtures';
import { AVATAR_PALETTE, avatarColor, cardState, hubBadge, readVolume, voiceBadge } from './presentation';

describe('connection badges', () => {
  it.each([
    ['disconnected', null, 4, 'offline', 'Ping • bağlantı yok'],
    ['error', 30, 4, 'offline', 'Ping • bağlantı yok'],
    ['connecting', null, 0, 'neutral', 'Ping • bağlanıyor'],
    ['connected', null, 3, 'online', 'Ping'],
    ['connected', 80, 4, 'online', 'Ping • 80 ms'],
    ['connected', 81, 3, 'online', 'Ping • 81 ms'],
    ['connected', 140, 3, 'online', 'Ping • 140 ms'],
    ['connected', 141, 2, 'online', 'Ping • 141 ms'],
    ['connected', 220, 2, 'online', 'Ping • 220 ms'],
    ['connected', 221, 1, 'online', 'Ping • 221 ms'],
  ] as const)('hub %s at %s ms lights %i bars (%s)', (status, latency, lit, look, tooltip) => {
    expect(hubBadge(status, latency)).toEqual({ lit, look, tooltip });
  });

  const room = { activeScope: 'channel', activeChannelId: 'v1', activeConversationId: null, connecting: false } as const;
  it.each([
    [{ ...room, activeScope: null, activeChannelId: null, connectionQuality: 'excellent' }, 0, 'neutral', 'Ses sunucusu • bağlı değil'],
    [{ ...room, connecting: true, connectionQuality: 'unknown' }, 0, 'neutral', 'Ses sunucusu • bağlanıyor'],
    [{ ...room, connectionQuality: 'excellent' }, 4, 'online', 'Ses sunucusu • çok iyi'],
    [{ ...room, connectionQuality: 'good' }, 3, 'online', 'Ses sunucusu • iyi'],
    [{ ...room, connectionQuality: 'poor' }, 2, 'online', 'Ses sunucusu • zayıf'],
    [{ ...room, connectionQuality: 'lost' }, 4, 'offline', 'Ses sunucusu • bağlantı koptu'],
    [{ ...room, connectionQuality: 'unknown' }, 1, 'neutral', 'Ses sunucusu • ölçülüyor'],
    [{ ...room, activeScope: 'conversation', activeChannelId: null, activeConversationId: 'c1', connectionQuality: 'good' }, 3, 'online', 'Sesli sohbet • iyi'],
  ] as const)('voice badge %#', (state, lit, look, tooltip) => {
    expect(voiceBadge(state)).toEqual({ lit, look, tooltip });
  });
});

describe('participant cards', () => {
  it.each([
    ['speaking', { isSpeaking: true }, false, false, 'speaking'],
    ['speaking but muted', { isSpeaking: true, isMuted: true }, false, false, 'micOff'],
    ['speaking, muted for me', { isSpeaking: true }, true, false, 'locallyMuted'],
    ['muted and muted for me', { isMuted: true }, true, false, 'locallyMuted'],
    ['myself, with a stale local mute', { isSpeaking: true }, true, true, 'speaking'],
    ['myself silent', {}, true, true, 'ready'],
  ] as const)('%s', (_name, flags, locallyMuted, isSelf, state) => {
    expect(cardState(participant('u', flags), locallyMuted, isSelf)).toBe(state);
  });

  it('colours avatars by the 32-bit hash of the id', () => {
    // "a": h = 97 → entry 1; "ab": h = 98 + (97 << 5) - 97 = 3105 → entry 3.
    expect(avatarColor('a')).toBe(AVATAR_PALETTE[1]);
    expect(avatarColor('ab')).toBe(AVATAR_PALETTE[3105 % 6]);
    expect(avatarColor('')).toBe(AVATAR_PALETTE[0]);
    // Long ids wrap the shifted value to 32 bits; the result stays a palette entry.
    expect(AVATAR_PALETTE).toContain(avatarColor('5f0c2d6e-3b41-4d8a-9c1e-7a2b3c4d5e6f'));
  });

  it.each([
    [150, 150],
    ['87', 87],
    [250, 200],
    [-3, 0],
    ['loud', 100],
    [Number.NaN, 100],
  ])('reads the volume %s as %s', (value, volume) => {
    expect(readVolume(value)).toBe(volume);
  });
});
