import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, ChannelCategory } from '../foundation/records';

const createChannel = vi.fn();
const createCategory = vi.fn();
const reorderChannelLayout = vi.fn();
const reloadServer = vi.fn();
vi.mock('../foundation/api', async (original) => {
  const actual = await original<typeof import('../foundation/api')>();
  return { ...actual, serverApi: { ...actual.serverApi, createChannel, createCategory, reorderChannelLayout } };
});
vi.mock('../foundation/stores/loaders', async (original) => ({
  ...(await original<typeof import('../foundation/stores/loaders')>()),
  reloadServer,
}));

const { useServerStore } = await import('../foundation/stores/serverStore');
const { useAuthStore } = await import('../foundation/session/store');
const { createStructureItem } = await import('./actions');
const { layoutOrder } = await import('./layout');

const channel = (id: string, categoryId: string | null, position: number): Channel => ({
  id,
  serverId: 's1',
  name: id,
  type: 'text',
  topic: null,
  categoryId,
  position,
});

function setUp(permissions: string[]) {
  const store = useServerStore.getState();
  store.reset();
  store.setServers([
    { id: 's1', name: 'S', ownerId: 'owner', iconUrl: null, backgroundUrl: null, memberCount: 2, createdAt: '2026-01-01T00:00:00Z', currentUserPermissions: permissions },
  ]);
  store.setCategories('s1', [{ id: 'A', serverId: 's1', name: 'A', position: 1 } satisfies ChannelCategory]);
  store.setChannels('s1', [channel('top1', null, 0), channel('a1', 'A', 0), channel('a2', 'A', 1), channel('a3', 'A', 2)]);
}

beforeEach(() => {
  for (const mock of [createChannel, createCategory, reorderChannelLayout, reloadServer]) mock.mockReset();
  reloadServer.mockResolvedValue(undefined);
  reorderChannelLayout.mockResolvedValue(undefined);
  // The service appends a new channel at the end of its category.
  createChannel.mockResolvedValue(channel('new', 'A', 3));
  useAuthStore.setState({ user: { id: 'u1' } as never, isAuthenticated: true });
});

describe('creating a channel at a chosen slot', () => {
  it.each([
    ['already at the chosen slot (the end)', ['CreateChannels', 'ManageChannelOrder'], 3, false],
    ['between the second and third channel', ['CreateChannels', 'ManageChannelOrder'], 2, true],
    ['between them, without ManageChannelOrder', ['CreateChannels'], 2, false],
  ] as const)('%s', async (_, permissions, index, saves) => {
    setUp([...permissions]);
    const result = await createStructureItem('s1', { kind: 'channel', name: ' new ', topic: '', type: 'text' }, { kind: 'category', categoryId: 'A', index });
    expect(result).toEqual({ reorderFailed: false });
    expect(createChannel).toHaveBeenCalledWith('s1', { name: 'new', topic: '', type: 'text', categoryId: 'A' });
    expect(reorderChannelLayout).toHaveBeenCalledTimes(saves ? 1 : 0);
    if (!saves) {
      expect(reloadServer).toHaveBeenCalledWith('s1');
      return;
    }
    // Every category and channel, renumbered, and the store shows the order at once.
    expect(reorderChannelLayout.mock.calls[0]![1]).toEqual({
      categories: [{ id: 'A', position: 1 }],
      channels: expect.arrayContaining([
        { id: 'top1', categoryId: null, position: 0 },
        { id: 'a1', categoryId: 'A', position: 0 },
        { id: 'a2', categoryId: 'A', position: 1 },
        { id: 'new', categoryId: 'A', position: 2 },
        { id: 'a3', categoryId: 'A', position: 3 },
      ]),
    });
    const { categories, channels } = useServerStore.getState();
    expect(layoutOrder(categories.s1!, channels.s1!).inside.get('A')).toEqual(['a1', 'a2', 'new', 'a3']);
  });

  it('a refused reorder leaves the create a success, reports the order and restores the service order', async () => {
    setUp(['CreateChannels', 'ManageChannelOrder']);
    reorderChannelLayout.mockRejectedValue(new Error('forbidden'));
    const result = await createStructureItem('s1', { kind: 'channel', name: 'new', topic: '', type: 'text' }, { kind: 'category', categoryId: 'A', index: 0 });
    expect(result).toEqual({ reorderFailed: true });
    expect(reloadServer).toHaveBeenCalledWith('s1');
  });

  it('a failed create throws and saves nothing', async () => {
    setUp(['CreateChannels', 'ManageChannelOrder']);
    createChannel.mockRejectedValue(new Error('refused'));
    await expect(
      createStructureItem('s1', { kind: 'channel', name: 'new', topic: '', type: 'text' }, { kind: 'top', index: 0 }),
    ).rejects.toThrow('refused');
    expect(reorderChannelLayout).not.toHaveBeenCalled();
  });
});
