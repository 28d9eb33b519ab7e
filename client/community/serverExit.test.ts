import { describe, expect, it } from 'vitest';
import { afterServerExit, deleteNameConfirmed, voiceRoomInServer, type ActiveVoice } from './serverExit';

const inRoom = (id: string): ActiveVoice => ({ activeScope: 'channel', activeChannelId: id });
const resume = (roomId: string, serverId: string | null, scope: 'channel' | 'conversation' = 'channel') => ({ scope, roomId, serverId });

describe('voiceRoomInServer (leave voice before leaving or deleting)', () => {
  it.each([
    ['room among the loaded channels', inRoom('v1'), [{ id: 't1' }, { id: 'v1' }], null, true],
    ['room of another server', inRoom('v9'), [{ id: 't1' }, { id: 'v1' }], resume('v9', 'other'), false],
    ['channels not loaded: the resume record names this server', inRoom('v1'), undefined, resume('v1', 's1'), true],
    ['channels not loaded: the resume record is for another room', inRoom('v1'), undefined, resume('v2', 's1'), false],
    ['channels not loaded: the resume record names another server', inRoom('v1'), undefined, resume('v1', 's2'), false],
    ['channels not loaded and no record', inRoom('v1'), undefined, null, false],
    ['in a call, not a channel', { activeScope: 'conversation', activeChannelId: null }, [{ id: 'v1' }], resume('c1', null, 'conversation'), false],
    ['not in voice', { activeScope: null, activeChannelId: null }, [{ id: 'v1' }], null, false],
  ] as const)('%s', (_name, voice, channels, record, expected) => {
    expect(voiceRoomInServer('s1', voice, channels, record)).toBe(expected);
  });
});

describe('deleteNameConfirmed', () => {
  it.each([
    ['Night Owls', 'Night Owls', true],
    ['  Night Owls  ', 'Night Owls', true],
    ['night owls', 'Night Owls', false],
    ['Night Owls!', 'Night Owls', false],
    ['', 'Night Owls', false],
  ])('%j against %j', (typed, name, expected) => {
    expect(deleteNameConfirmed(typed, name)).toBe(expected);
  });
});

describe('afterServerExit', () => {
  const rest = [{ id: 'b' }, { id: 'c' }];
  it.each([
    ['sidebar always goes to friends', 'sidebar', true, rest, { kind: 'friends' }],
    ['dock, shown server, others remain: first of them', 'dock', true, rest, { kind: 'server', serverId: 'b' }],
    ['dock, shown server, none remain', 'dock', true, [], { kind: 'stay' }],
    ['dock, another server was shown', 'dock', false, rest, { kind: 'stay' }],
  ] as const)('%s', (_name, origin, shown, remaining, expected) => {
    expect(afterServerExit(origin, shown, remaining)).toEqual(expected);
  });
});
