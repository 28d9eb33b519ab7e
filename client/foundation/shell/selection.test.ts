import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, ConversationSummary, ServerSummary } from '../records';

const loadServerSnapshot = vi.fn<(serverId: string) => Promise<Channel[]>>();
const joinServer = vi.fn(async (_id: string) => undefined);
const markChannelAsRead = vi.fn(async (_id: string) => undefined);

vi.mock('../stores/loaders', async (original) => ({
  ...(await original<typeof import('../stores/loaders')>()),
  loadServerSnapshot: (id: string) => loadServerSnapshot(id),
}));
vi.mock('../hub', async (original) => ({ ...(await original<typeof import('../hub')>()), joinServer: (id: string) => joinServer(id) }));
vi.mock('../api', async (original) => {
  const actual = await original<typeof import('../api')>();
  return { ...actual, notificationApi: { ...actual.notificationApi, markChannelAsRead: (id: string) => markChannelAsRead(id) } };
});

const { registerHubFeatures } = await import('../hub/features');
const { useServerStore } = await import('../stores/serverStore');
const { useReadStateStore } = await import('../stores/readStateStore');
const { useVoiceStore } = await import('../stores/voiceStore');
const { useWorkspaceStore } = await import('./workspaceStore');
const selection = await import('./selection');
const { repairChannelChoice, automaticConversationSelection, readVoiceResumeRecord, resumeVoiceSession, selectChannel, selectServer } = selection;

const channel = (id: string, type: 'text' | 'voice', position = 0): Channel => ({
  id,
  serverId: 's1',
  name: id,
  type,
  topic: null,
  categoryId: null,
  position,
});
const server = (id: string): ServerSummary => ({
  id,
  name: id,
  ownerId: 'u1',
  iconUrl: null,
  backgroundUrl: null,
  memberCount: 1,
  createdAt: '2026-01-01T00:00:00Z',
  currentUserPermissions: [],
});
const conversation = (id: string, lastMessageAt: string | null, updatedAt = '2026-01-01T00:00:00Z'): ConversationSummary => ({
  id,
  type: 'direct',
  name: null,
  members: [],
  lastMessage: null,
  lastMessageAt,
  updatedAt,
});

const LIST = [channel('v1', 'voice'), channel('t1', 'text'), channel('t2', 'text')];

describe('channel choice after a reload', () => {
  it.each([
    ['both still valid', { activeTextChannelId: 't2', activeChannelId: 'v1' }, { activeTextChannelId: 't2', activeChannelId: 'v1' }],
    ['text channel deleted', { activeTextChannelId: 'gone', activeChannelId: 't2' }, { activeTextChannelId: 't1', activeChannelId: 't2' }],
    ['text choice points at a voice channel', { activeTextChannelId: 'v1', activeChannelId: 'v1' }, { activeTextChannelId: 't1', activeChannelId: 'v1' }],
    ['shown channel deleted', { activeTextChannelId: 't2', activeChannelId: 'gone' }, { activeTextChannelId: 't2', activeChannelId: 't1' }],
    ['nothing chosen', { activeTextChannelId: null, activeChannelId: null }, { activeTextChannelId: 't1', activeChannelId: 't1' }],
  ])('%s', (_name, current, expected) => {
    expect(repairChannelChoice(LIST, current)).toEqual(expected);
  });

  it('falls back to none without text channels', () => {
    expect(repairChannelChoice([channel('v1', 'voice')], { activeTextChannelId: 't1', activeChannelId: 'gone' })).toEqual({
      activeTextChannelId: null,
      activeChannelId: null,
    });
  });
});

describe('automatic conversation selection', () => {
  const list = [conversation('old', '2026-01-02T00:00:00Z'), conversation('new', null, '2026-01-05T00:00:00Z'), conversation('mid', '2026-01-03T00:00:00Z')];
  it.each([
    ['stale selection → most recent', list, 'gone', null, 'new'],
    ['missing selection → most recent', list, null, null, 'new'],
    ['valid selection stays', list, 'mid', null, undefined],
    ['empty list clears', [], 'old', null, null],
    ['empty list, nothing selected: no change', [], null, null, undefined],
    ['draft with a conversation selects it', list, null, { directConversationId: 'old' }, 'old'],
    ['draft without one changes nothing', list, null, { directConversationId: null }, undefined],
  ] as const)('%s', (_name, conversations, selected, draft, expected) => {
    expect(automaticConversationSelection([...conversations], selected, draft)).toBe(expected);
  });
});

describe('voice resume record', () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  it.each([
    ['{"scope":"channel","roomId":"v1","serverId":"s1"}', { scope: 'channel', roomId: 'v1', serverId: 's1' }],
    ['{"scope":"conversation","roomId":"c1"}', { scope: 'conversation', roomId: 'c1', serverId: null }],
    ['{"scope":"channel","roomId":"  "}', null],
    ['{"scope":"room","roomId":"v1"}', null],
    ['{"scope":"channel","roomId":"v1","serverId":" "}', null],
    ['not json', null],
    [null, null],
  ])('%s', (raw, expected) => {
    expect(readVoiceResumeRecord(storage(raw))).toEqual(expected);
  });
});

describe('selecting servers and channels', () => {
  const joinVoiceChannel = vi.fn(async (_id: string) => undefined);
  let unregister: () => void;

  beforeEach(() => {
    useServerStore.getState().reset();
    useReadStateStore.getState().reset();
    useVoiceStore.getState().resetAll();
    useWorkspaceStore.getState().reset();
    loadServerSnapshot.mockReset();
    joinServer.mockClear();
    markChannelAsRead.mockClear();
    joinVoiceChannel.mockClear();
    unregister = registerHubFeatures({ joinVoiceChannel });
  });
  afterEach(() => unregister());

  it('selecting a server joins its room, loads it and repairs the channel choice from the fresh list', async () => {
    useServerStore.getState().setServers([server('s1')]);
    // Stale channels from an earlier load: the first text channel there is picked at once.
    useServerStore.getState().setChannels('s1', [channel('old', 'text')]);
    useVoiceStore.getState().setActiveScreenShareUserId('u9');
    useWorkspaceStore.getState().setActiveWorkspace('friends');
    loadServerSnapshot.mockImplementation(async () => {
      expect(useServerStore.getState()).toMatchObject({ activeServerId: 's1', activeChannelId: 'old' });
      useServerStore.getState().setChannels('s1', LIST);
      return LIST;
    });

    expect(await selectServer('s1')).toEqual(LIST);
    expect(joinServer).toHaveBeenCalledWith('s1');
    expect(useWorkspaceStore.getState().activeWorkspace).toBe('server');
    expect(useVoiceStore.getState().activeScreenShareUserId).toBeNull();
    expect(useServerStore.getState()).toMatchObject({ activeTextChannelId: 't1', activeChannelId: 't1' });
  });

  it('a server left while it loads keeps the newer choice', async () => {
    useServerStore.getState().setServers([server('s1'), server('s2')]);
    loadServerSnapshot.mockImplementation(async () => {
      useServerStore.getState().setActiveServer('s2');
      return LIST;
    });
    await selectServer('s1');
    expect(useServerStore.getState()).toMatchObject({ activeServerId: 's2', activeChannelId: null, activeTextChannelId: null });
  });

  it('a text channel clears its unread count and is marked read; a voice channel is joined and keeps the text choice', () => {
    useReadStateStore.getState().applySnapshot({
      channelId: 't2',
      unreadCount: 4,
      firstUnreadAt: null,
      firstUnreadMessageId: null,
      lastReadAt: null,
      lastReadMessageId: null,
    });
    selectChannel(channel('t2', 'text'));
    expect(useReadStateStore.getState().counts.t2).toBe(0);
    expect(markChannelAsRead).toHaveBeenCalledWith('t2');
    expect(useServerStore.getState()).toMatchObject({ activeTextChannelId: 't2', activeChannelId: 't2' });

    selectChannel(channel('v1', 'voice'));
    expect(joinVoiceChannel).toHaveBeenCalledWith('v1');
    expect(useServerStore.getState()).toMatchObject({ activeTextChannelId: 't2', activeChannelId: 'v1' });
    expect(markChannelAsRead).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['channel whose voice channel exists: server selected, channel joined', { scope: 'channel', roomId: 'v1', serverId: 's1' }, true, 'v1'],
    ['channel whose voice channel is gone: server selected, nothing joined', { scope: 'channel', roomId: 'v9', serverId: 's1' }, true, null],
    ['channel of an unknown server: nothing', { scope: 'channel', roomId: 'v1', serverId: 's9' }, false, null],
    ['channel without a server: nothing', { scope: 'channel', roomId: 'v1', serverId: null }, false, null],
  ] as const)('resume: %s', async (_name, record, resumed, joined) => {
    loadServerSnapshot.mockResolvedValue(LIST);
    expect(await resumeVoiceSession(record, [], [server('s1')], undefined)).toBe(resumed);
    expect(joinVoiceChannel.mock.calls.map(([id]) => id)).toEqual(joined ? [joined] : []);
    expect(useServerStore.getState().activeServerId).toBe(resumed ? 's1' : null);
  });

  it('resume of a known conversation opens it in the friends workspace and rejoins its call', async () => {
    const joinConversationVoice = vi.fn(async (_id: string) => undefined);
    const record = { scope: 'conversation', roomId: 'c1', serverId: null } as const;
    expect(await resumeVoiceSession(record, [conversation('c2', null)], [], joinConversationVoice)).toBe(false);
    expect(await resumeVoiceSession(record, [conversation('c1', null)], [], joinConversationVoice)).toBe(true);
    expect(useWorkspaceStore.getState()).toMatchObject({ activeWorkspace: 'friends', selectedConversationId: 'c1' });
    expect(joinConversationVoice).toHaveBeenCalledWith('c1');
  });
});

describe('member directory paging', () => {
  beforeEach(() => useServerStore.getState().reset());
  afterEach(() => vi.restoreAllMocks());

  it('asks for the next page with the same page size as the first, from the stored cursor', async () => {
    const { serverApi } = await import('../api');
    const { MEMBER_DIRECTORY_PAGE_SIZE } = await import('../stores/loaders');
    const getPage = vi.spyOn(serverApi, 'getMemberDirectoryPage').mockResolvedValue({ members: [], nextCursor: null });
    useServerStore.setState({ activeServerId: 's1' });
    useServerStore.getState().setMemberDirectoryPage('s1', { members: [], nextCursor: 'c120' });
    await selection.loadNextMemberPage();
    expect(MEMBER_DIRECTORY_PAGE_SIZE).toBe(120);
    expect(getPage.mock.calls).toEqual([['s1', { limit: 120, cursor: 'c120' }]]);
    expect(useServerStore.getState().memberDirectoryState.s1).toEqual({ nextCursor: null, loading: false });
  });
});
