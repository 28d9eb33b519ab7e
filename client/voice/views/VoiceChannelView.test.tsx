// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const joinVoiceChannel = vi.fn(async (_id: string) => undefined);
vi.mock('../actions', () => ({ joinVoiceChannel: (id: string) => joinVoiceChannel(id) }));

const { useSettingsStore } = await import('../../foundation/settings/store');
const { useServerStore } = await import('../../foundation/stores/serverStore');
const { useVoiceStore } = await import('../../foundation/stores/voiceStore');
const { restoreSessionUser, useAuthStore } = await import('../../foundation/session/store');
const { participant } = await import('../../testing/fixtures');
const { usePopoutStore } = await import('../../foundation/stores/peopleViews');
const { VoiceChannelView } = await import('./VoiceChannelView');

const voice = () => useVoiceStore.getState();

describe('voice channel view', () => {
  beforeEach(() => {
    useSettingsStore.setState({ localePreference: 'en', localMutedUsersByServer: { s1: ['me', 'ana'] } });
    useAuthStore.setState({ user: restoreSessionUser({ id: 'me', displayName: 'Me' }) });
    useServerStore.getState().setChannels('s1', [{ id: 'v1', serverId: 's1', name: 'Lounge', type: 'voice', topic: 'Evenings', categoryId: null, position: 0 }]);
    voice().resetAll();
    voice().upsertChannelParticipant('v1', participant('ana', { displayName: 'Ana' }));
    joinVoiceChannel.mockClear();
  });
  afterEach(cleanup);

  it('outside the channel: the pending subtitle, the empty card and the join button, never the occupants', () => {
    render(<VoiceChannelView serverId="s1" channelId="v1" onLeave={() => undefined} />);
    expect(screen.getByText('Join to see who is talking')).toBeTruthy();
    expect(screen.getByText('Join to start talking.')).toBeTruthy();
    expect(document.querySelectorAll('.voice-card')).toHaveLength(0);
    act(() => screen.getByRole('button', { name: 'Join voice' }).click());
    expect(joinVoiceChannel).toHaveBeenCalledWith('v1');
  });

  it('in the channel: one card each; the user is never muted for themself, others are', () => {
    act(() => {
      voice().setRoom({});
      voice().setActiveChannel('v1');
      voice().setParticipants([participant('me', { displayName: 'Me', isSpeaking: true }), participant('ana', { displayName: 'Ana', isSpeaking: true })]);
    });
    render(<VoiceChannelView serverId="s1" channelId="v1" onLeave={() => undefined} />);
    expect(screen.getByText('2 people connected')).toBeTruthy();
    const states = [...document.querySelectorAll('.voice-card')].map((card) => card.querySelector('.voice-card-state')?.textContent);
    expect(states).toEqual(['Speaking', 'Muted for you']);
    expect(document.querySelectorAll('.voice-card.is-speaking')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Join voice' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Leave voice' })).toBeTruthy();
    // A card's name opens the member popout beside the card.
    act(() => screen.getByRole('button', { name: 'Ana' }).click());
    expect(usePopoutStore.getState().popout).toMatchObject({ serverId: 's1', userId: 'ana', source: 'member-list' });
  });
});
