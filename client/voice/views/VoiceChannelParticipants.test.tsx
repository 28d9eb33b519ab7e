// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../../foundation/settings/store';
import { restoreSessionUser, useAuthStore } from '../../foundation/session/store';
import { usePopoutStore } from '../../foundation/stores/peopleViews';
import { useVoiceStore } from '../../foundation/stores/voiceStore';
import { participant } from '../../testing/fixtures';
import { VoiceChannelParticipants } from './VoiceChannelParticipants';

const voice = () => useVoiceStore.getState();
const badges = () => [...document.querySelectorAll<HTMLButtonElement>('.voice-member-live')];

describe('voice members in the sidebar', () => {
  beforeEach(() => {
    useSettingsStore.setState({ localePreference: 'en', localMutedUsersByServer: {} });
    useAuthStore.setState({ user: restoreSessionUser({ id: 'me', displayName: 'Me' }) });
    voice().resetAll();
    usePopoutStore.getState().closePopout();
    const sharing = participant('ana', { displayName: 'Ana', isScreenSharing: true, screenShareLabel: 'Window' });
    voice().upsertChannelParticipant('v1', sharing);
    voice().setParticipants([participant('me', { displayName: 'Me' }), sharing]);
  });
  afterEach(cleanup);

  it('shows the live badge only to those in the channel; it focuses and unfocuses the share', () => {
    const { rerender } = render(<VoiceChannelParticipants serverId="s1" channelId="v1" />);
    expect(badges()).toHaveLength(0);

    act(() => {
      voice().setRoom({});
      voice().setActiveChannel('v1');
    });
    rerender(<VoiceChannelParticipants serverId="s1" channelId="v1" />);
    expect(badges()).toHaveLength(1);
    act(() => badges()[0].click());
    expect(voice().activeScreenShareUserId).toBe('ana');
    act(() => badges()[0].click());
    expect(voice().activeScreenShareUserId).toBeNull();
    // The badge is not a click on the person.
    expect(usePopoutStore.getState().popout).toBeNull();
  });

  it('a click on a voice member opens their popout', () => {
    render(<VoiceChannelParticipants serverId="s1" channelId="v1" />);
    act(() => document.querySelector<HTMLElement>('[data-user-id="ana"]')!.click());
    expect(usePopoutStore.getState().popout).toMatchObject({ serverId: 's1', userId: 'ana', source: 'member-list' });
  });
});
