import { beforeEach, describe, expect, it, vi } from 'vitest';
import { serverApi } from '../foundation/api';
import { t } from '../foundation/i18n';
import { useToastStore } from '../foundation/shell/toastStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { member } from '../testing/fixtures';
import { setMemberRoles, setServerMute } from './moderationActions';

const target = { serverId: 's1', userId: 'cem', name: 'Cem' };
const stored = () => useServerStore.getState().members.s1[0];
const refused = () => Promise.reject(Object.assign(new Error('refused'), { response: { status: 403, data: { code: 'moderation.hierarchy_denied' } } }));

beforeEach(() => {
  vi.restoreAllMocks();
  useServerStore.getState().reset();
  useServerStore.getState().setMembers('s1', [member('cem', { roleIds: ['mod'], isMuted: false })]);
  useToastStore.setState({ toasts: [] } as never);
  // The reload after a failure reads the service's truth; here it finds nothing new.
  vi.spyOn(serverApi, 'getMembers').mockReturnValue(new Promise(() => undefined));
  vi.spyOn(serverApi, 'getMemberDirectoryPage').mockReturnValue(new Promise(() => undefined));
});

describe('optimistic member changes', () => {
  it('a refused role change shows at once, then returns to the former roles with its toast', async () => {
    let answer!: (value: void | PromiseLike<void>) => void;
    vi.spyOn(serverApi, 'updateMemberRoles').mockImplementationOnce(() => new Promise<void>((resolve) => (answer = resolve)).then(refused));
    const pending = setMemberRoles(target, ['mod'], ['mod', 'helper'], 'members');
    expect(stored().roleIds).toEqual(['mod', 'helper']);
    answer();
    expect(await pending).toBe(false);
    expect(stored().roleIds).toEqual(['mod']);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toContain(t('moderation.memberRolesUpdateFailed'));
    expect(serverApi.getMembers).toHaveBeenCalledWith('s1');
  });

  it('a refused server mute flips back', async () => {
    vi.spyOn(serverApi, 'updateMemberMute').mockImplementationOnce(refused);
    expect(await setServerMute(target, true, 'members')).toBe(false);
    expect(stored().isMuted).toBe(false);
  });

  it('an accepted change stays', async () => {
    vi.spyOn(serverApi, 'updateMemberRoles').mockResolvedValueOnce(undefined);
    expect(await setMemberRoles(target, ['mod'], [], 'members')).toBe(true);
    expect(stored().roleIds).toEqual([]);
  });
});
