import { beforeEach, describe, expect, it } from 'vitest';
import type { HubConnection } from '@microsoft/signalr';
import { registerEventHandlers } from '../foundation/hub/handlers';
import { restoreSessionUser, useAuthStore } from '../foundation/session/store';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import { participant } from '../testing/fixtures';
import './register';

const items = new Map<string, string>([['user', JSON.stringify({ id: 'me' })]]);
Object.assign(globalThis, {
  localStorage: { getItem: (k: string) => items.get(k) ?? null, setItem: () => undefined, removeItem: () => undefined },
});

// The handlers as registered on a connection; only `on` is used by registration.
const handlers = new Map<string, (payload: unknown) => void>();
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: () => undefined, leaveChannel: () => undefined },
  () => true,
);
const emit = (event: string, payload: unknown) => handlers.get(event)!(payload);

beforeEach(() => {
  useVoiceStore.getState().resetAll();
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
});

describe('voice occupancy events', () => {
  it('keeps every room and, for the own room, the connected participants', () => {
    useVoiceStore.getState().setActiveChannel('v1');
    emit('VoiceStateChanged', { action: 'joined', channelId: 'v1', userId: 'u2', displayName: 'Bo' });
    emit('VoiceStateChanged', { action: 'joined', channelId: 'v2', userId: 'u3' });
    let v = useVoiceStore.getState();
    expect(v.channelParticipants).toEqual({ v1: [participant('u2', { displayName: 'Bo' })], v2: [participant('u3')] });
    expect(v.participants.map((p) => p.userId)).toEqual(['u2']);
    emit('VoiceStateChanged', { action: 'left', channelId: 'v1', userId: 'u2' });
    v = useVoiceStore.getState();
    expect(v.channelParticipants.v1).toEqual([]);
    expect(v.participants).toEqual([]);
  });
});

