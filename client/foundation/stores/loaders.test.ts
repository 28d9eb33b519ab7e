import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setRestBaseUrl } from '../api';
import { restoreSessionUser, useAuthStore } from '../session/store';
import { startHubEndpoint, type HubEndpoint } from '../../testing/hubEndpoint';
import type { Channel } from '../records';
import { useChannelMessageStore } from './channelMessageStore';
import { useFriendsStore } from './friendsStore';
import { applyUserProfileUpdate, fetchMembers, loadServerSnapshot, reloadServer } from './loaders';
import { useReadStateStore } from './readStateStore';
import { useServerStore } from './serverStore';
import { useVoiceStore } from './voiceStore';
import { member, message, participant, readState } from '../../testing/fixtures';

const items = new Map<string, string>();
Object.assign(globalThis, {
  localStorage: {
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, String(v)),
    removeItem: (k: string) => void items.delete(k),
  },
});

const summary = { id: 's1', name: 'Fresh name', ownerId: 'me', iconUrl: null, backgroundUrl: null, memberCount: 2, createdAt: 't', currentUserPermissions: [] };
const channel = (id: string, type: 'text' | 'voice'): Channel => ({ id, serverId: 's1', name: id, type, topic: null, categoryId: null, position: 0 });

let service: HubEndpoint;
let channels: Channel[];

function answer(path: string, body: () => unknown) {
  service.rest.set(`GET /api/servers/s1${path}`, () => ({ body: body() }));
}

beforeAll(async () => {
  service = await startHubEndpoint();
  setRestBaseUrl(`${service.origin}/api`);
});
afterAll(() => service.close());

beforeEach(() => {
  items.clear();
  items.set('accessToken', 'token-a');
  service.rest.clear();
  for (const reset of [useServerStore, useReadStateStore, useChannelMessageStore, useFriendsStore]) (reset.getState() as { reset(): void }).reset();
  useVoiceStore.getState().resetAll();
  channels = [channel('t1', 'text'), channel('v1', 'voice'), channel('t2', 'text'), channel('v2', 'voice')];
  answer('', () => summary);
  answer('/channels/categories', () => []);
  answer('/channels', () => channels);
  answer('/members', () => [member('me'), member('u2')]);
  answer('/members/directory', () => ({ members: [member('me')], nextCursor: 'next' }));
  answer('/read-states', () => [readState('t1', { unreadCount: 3 }), readState('v1', { unreadCount: 9 })]);
  answer('/roles', () => []);
  answer('/commands', () => []);
  answer('/voice-state', () => [{ channelId: 'v1', participants: [{ userId: 'u2', displayName: null, avatarUrl: null }] }]);
  useServerStore.getState().setServers([{ ...summary, name: 'Old name' }]);
});

describe('loading a server', () => {
  it('applies all nine answers', async () => {
    useVoiceStore.getState().setChannelParticipantsSnapshot(['v2'], { v2: [participant('gone')] });
    const list = await loadServerSnapshot('s1');
    expect(list.map((c) => c.id)).toEqual(['t1', 'v1', 't2', 'v2']);
    const s = useServerStore.getState();
    expect(s.servers[0].name).toBe('Fresh name');
    expect(s.members.s1).toHaveLength(2);
    expect(s.memberDirectoryState.s1).toEqual({ nextCursor: 'next', loading: false });
    expect(useReadStateStore.getState().counts).toEqual({ t1: 3, t2: 0 });
    expect(useVoiceStore.getState().channelParticipants).toEqual({ v1: [participant('u2', { displayName: 'u2' })], v2: [] });
  });

  it('applies nothing when one request fails', async () => {
    service.rest.set('GET /api/servers/s1/roles', () => ({ status: 500, body: {} }));
    const before = [useServerStore.getState(), useReadStateStore.getState(), useVoiceStore.getState()];
    await expect(loadServerSnapshot('s1')).rejects.toBeTruthy();
    expect([useServerStore.getState(), useReadStateStore.getState(), useVoiceStore.getState()]).toEqual(before);
    expect(useServerStore.getState()).toBe(before[0]);
  });

  it.each([
    { name: 'a deleted text channel falls back to the first text channel', active: 'gone', text: 'gone', expected: ['t1', 't1'] },
    { name: 'a voice channel on screen stays while the text choice is kept', active: 'v1', text: 't2', expected: ['v1', 't2'] },
    { name: 'with no text channel left both become null', active: 't1', text: 't1', expected: [null, null], textless: true },
  ])('reload repairs the selection: $name', async ({ active, text, expected, textless }) => {
    if (textless) channels = [channel('v1', 'voice')];
    const s = useServerStore.getState();
    s.setActiveServer('s1');
    s.setActiveChannel(active);
    s.setActiveTextChannel(text);
    await reloadServer('s1');
    const after = useServerStore.getState();
    expect([after.activeChannelId, after.activeTextChannelId]).toEqual(expected);
  });

  it('shares a member list request on its way, and asks anew once it is answered', async () => {
    let asked = 0;
    answer('/members', () => {
      asked += 1;
      return [member('me'), member('u2')];
    });
    const [early] = await Promise.all([fetchMembers('s1'), loadServerSnapshot('s1')]);
    expect(asked).toBe(1);
    expect(early).toHaveLength(2);
    expect(useServerStore.getState().members.s1).toHaveLength(2);
    await fetchMembers('s1');
    expect(asked).toBe(2);
  });

  it('reloading a server in the background leaves the selection alone', async () => {
    const s = useServerStore.getState();
    s.setActiveServer('other');
    s.setActiveChannel('x1');
    s.setActiveTextChannel('x1');
    await reloadServer('s1');
    expect(useServerStore.getState()).toMatchObject({ activeChannelId: 'x1', activeTextChannelId: 'x1' });
  });
});

describe('profile updates', () => {
  it('reach the session user and every store that shows the person', () => {
    items.set('user', JSON.stringify({ id: 'me' }));
    useAuthStore.setState({ user: restoreSessionUser({ id: 'me', displayName: 'Me' }), isAuthenticated: true });
    useServerStore.getState().setMembers('s1', [member('me')]);
    useChannelMessageStore.getState().setMessages('c1', [message('m1', { authorId: 'me' })], false, null);
    useVoiceStore.getState().setChannelParticipantsSnapshot(['v1'], { v1: [participant('me')] });
    applyUserProfileUpdate({ userId: 'me', displayName: 'New Me', avatarUrl: '/me.png', username: 'newme' });
    expect(useAuthStore.getState().user).toMatchObject({ displayName: 'New Me', avatarUrl: '/me.png', username: 'newme' });
    expect(JSON.parse(items.get('user') ?? '{}')).toMatchObject({ displayName: 'New Me' });
    expect(useServerStore.getState().members.s1[0]).toMatchObject({ displayName: 'New Me', username: 'newme' });
    expect(useChannelMessageStore.getState().messages.c1.at(0)!).toMatchObject({ authorDisplayName: 'New Me', authorUsername: 'newme' });
    expect(useVoiceStore.getState().channelParticipants.v1[0]).toMatchObject({ displayName: 'New Me', avatarUrl: '/me.png' });
  });
});
