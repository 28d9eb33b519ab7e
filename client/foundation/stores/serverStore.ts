import { create } from 'zustand';
import type {
  Channel,
  ChannelCategory,
  Member,
  MemberDirectoryPage,
  MemberDirectoryState,
  Role,
  ServerSummary,
  SlashCommand,
} from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { emptyList, mapList, mapListsOf, mergeDefined, patch, removeEntry, setEntry, type IdMap } from './shared';

export type MemberProfileFields = Partial<Pick<Member, 'displayName' | 'avatarUrl' | 'username'>>;

export interface ServerStoreState {
  servers: ServerSummary[];
  activeServerId: string | null;
  categories: IdMap<ChannelCategory[]>;
  channels: IdMap<Channel[]>;
  members: IdMap<Member[]>;
  memberDirectory: IdMap<Member[]>;
  roles: IdMap<Role[]>;
  commands: IdMap<SlashCommand[]>;
  memberDirectoryState: IdMap<MemberDirectoryState>;
  /** The channel shown in the centre (text or voice). */
  activeChannelId: string | null;
  /** The last text channel chosen, kept while a voice channel is shown. */
  activeTextChannelId: string | null;
}

export interface ServerStoreActions {
  setServers(list: ServerSummary[]): void;
  addServer(server: ServerSummary): void;
  updateServer(server: ServerSummary): void;
  removeServer(id: string): void;
  setActiveServer(id: string | null): void;
  setCategories(serverId: string, list: ChannelCategory[]): void;
  setChannels(serverId: string, list: Channel[]): void;
  setMembers(serverId: string, list: Member[]): void;
  setRoles(serverId: string, list: Role[]): void;
  setCommands(serverId: string, list: SlashCommand[]): void;
  addCategory(category: ChannelCategory): void;
  addChannel(channel: Channel): void;
  setMemberDirectoryPage(serverId: string, page: MemberDirectoryPage): void;
  appendMemberDirectoryPage(serverId: string, page: MemberDirectoryPage): void;
  setMemberDirectoryLoading(serverId: string, loading: boolean): void;
  updateMemberRoles(serverId: string, userId: string, roleIds: string[]): void;
  updateMemberMute(serverId: string, userId: string, isMuted: boolean): void;
  updateMemberTextMute(serverId: string, userId: string, isTextMuted: boolean): void;
  updateMemberTimeout(serverId: string, userId: string, timedOutUntil: string | null): void;
  updateMemberMentionsEnabled(serverId: string, userId: string, mentionsEnabled: boolean): void;
  updateMemberStatus(userId: string, status: string): void;
  updateMemberProfile(userId: string, fields: MemberProfileFields): void;
  setActiveChannel(id: string | null): void;
  setActiveTextChannel(id: string | null): void;
  reset(): void;
}

export type ServerStore = ServerStoreState & ServerStoreActions;

const initialState = (): ServerStoreState => ({
  servers: emptyList(),
  activeServerId: null,
  categories: {},
  channels: {},
  members: {},
  memberDirectory: {},
  roles: {},
  commands: {},
  memberDirectoryState: {},
  activeChannelId: null,
  activeTextChannelId: null,
});

const PER_SERVER_MAPS = [
  'categories',
  'channels',
  'members',
  'memberDirectory',
  'roles',
  'commands',
  'memberDirectoryState',
] as const;

function firstTextChannelId(channels: Channel[] | undefined): string | null {
  return channels?.find((channel) => channel.type === 'text')?.id ?? null;
}

/** Sets fields on one member of one server, in the member list and the directory alike. */
function withMemberFields(state: ServerStore, serverId: string, userId: string, fields: Partial<Member>): ServerStore {
  const update = (member: Member) => (member.userId === userId ? mergeDefined(member, fields) : member);
  const members = state.members[serverId];
  const directory = state.memberDirectory[serverId];
  const nextMembers = members ? mapList(members, update) : members;
  const nextDirectory = directory ? mapList(directory, update) : directory;
  if (nextMembers === members && nextDirectory === directory) return state;
  return {
    ...state,
    members: nextMembers ? setEntry(state.members, serverId, nextMembers) : state.members,
    memberDirectory: nextDirectory ? setEntry(state.memberDirectory, serverId, nextDirectory) : state.memberDirectory,
  };
}

/** Sets fields on the member with userId in every server. */
function withMemberFieldsEverywhere(state: ServerStore, userId: string, fields: Partial<Member>): ServerStore {
  const update = (member: Member) => (member.userId === userId ? mergeDefined(member, fields) : member);
  return patch(state, {
    members: mapListsOf(state.members, update),
    memberDirectory: mapListsOf(state.memberDirectory, update),
  });
}

function directoryState(nextCursor: string | null | undefined, loading: boolean): MemberDirectoryState {
  return { nextCursor: nextCursor ?? null, loading };
}

function sameDirectoryState(a: MemberDirectoryState | undefined, b: MemberDirectoryState): boolean {
  return !!a && a.nextCursor === b.nextCursor && a.loading === b.loading;
}

export const useServerStore = create<ServerStore>()((set) => {
  const setList =
    <K extends 'categories' | 'channels' | 'members' | 'roles' | 'commands'>(key: K) =>
    (serverId: string, list: ServerStoreState[K][string]) =>
      set((s) => patch(s, { [key]: setEntry(s[key] as IdMap<unknown>, serverId, list) } as Partial<ServerStore>));

  return {
    ...initialState(),

    setServers: (list) => set((s) => patch(s, { servers: list })),
    addServer: (server) => set((s) => ({ ...s, servers: [...s.servers, server] })),
    updateServer: (server) =>
      set((s) => patch(s, { servers: mapList(s.servers, (item) => (item.id === server.id ? server : item)) })),
    removeServer: (id) =>
      set((s) => {
        let next: ServerStore = patch(s, { servers: s.servers.filter((server) => server.id !== id) });
        if (next.servers.length === s.servers.length) next = s;
        for (const key of PER_SERVER_MAPS) {
          const map = removeEntry(next[key] as IdMap<unknown>, id);
          if (map !== next[key]) next = { ...next, [key]: map };
        }
        if (s.activeServerId === id) {
          next = patch(next, { activeServerId: null, activeChannelId: null, activeTextChannelId: null });
        }
        return next;
      }),
    setActiveServer: (id) =>
      set((s) => {
        const textId = id ? firstTextChannelId(s.channels[id]) : null;
        return patch(s, { activeServerId: id, activeChannelId: textId, activeTextChannelId: textId });
      }),

    setCategories: setList('categories'),
    setChannels: setList('channels'),
    setMembers: setList('members'),
    setRoles: setList('roles'),
    setCommands: setList('commands'),
    addCategory: (category) =>
      set((s) => ({
        ...s,
        categories: { ...s.categories, [category.serverId]: [...(s.categories[category.serverId] ?? []), category] },
      })),
    addChannel: (channel) =>
      set((s) => ({
        ...s,
        channels: { ...s.channels, [channel.serverId]: [...(s.channels[channel.serverId] ?? []), channel] },
      })),

    setMemberDirectoryPage: (serverId, page) =>
      set((s) => {
        const state = directoryState(page.nextCursor, false);
        return patch(s, {
          memberDirectory: setEntry(s.memberDirectory, serverId, page.members ?? emptyList()),
          memberDirectoryState: sameDirectoryState(s.memberDirectoryState[serverId], state)
            ? s.memberDirectoryState
            : setEntry(s.memberDirectoryState, serverId, state),
        });
      }),
    appendMemberDirectoryPage: (serverId, page) =>
      set((s) => {
        const current = s.memberDirectory[serverId] ?? emptyList<Member>();
        let merged = current;
        const incoming = page.members ?? [];
        if (incoming.length > 0) {
          const byId = new Map<string, Member>();
          for (const member of incoming) byId.set(member.userId, member);
          const replaced = mapList(current, (member) => {
            const fresh = byId.get(member.userId);
            if (!fresh) return member;
            byId.delete(member.userId);
            return fresh;
          });
          merged = byId.size > 0 ? [...replaced, ...byId.values()] : replaced;
        }
        const state = directoryState(page.nextCursor, false);
        return patch(s, {
          memberDirectory: merged === current ? s.memberDirectory : setEntry(s.memberDirectory, serverId, merged),
          memberDirectoryState: sameDirectoryState(s.memberDirectoryState[serverId], state)
            ? s.memberDirectoryState
            : setEntry(s.memberDirectoryState, serverId, state),
        });
      }),
    setMemberDirectoryLoading: (serverId, loading) =>
      set((s) => {
        const state = directoryState(s.memberDirectoryState[serverId]?.nextCursor, loading);
        if (sameDirectoryState(s.memberDirectoryState[serverId], state)) return s;
        return { ...s, memberDirectoryState: setEntry(s.memberDirectoryState, serverId, state) };
      }),

    updateMemberRoles: (serverId, userId, roleIds) => set((s) => withMemberFields(s, serverId, userId, { roleIds })),
    updateMemberMute: (serverId, userId, isMuted) => set((s) => withMemberFields(s, serverId, userId, { isMuted })),
    updateMemberTextMute: (serverId, userId, isTextMuted) =>
      set((s) => withMemberFields(s, serverId, userId, { isTextMuted })),
    updateMemberTimeout: (serverId, userId, timedOutUntil) =>
      set((s) => withMemberFields(s, serverId, userId, { timedOutUntil: timedOutUntil ?? null })),
    updateMemberMentionsEnabled: (serverId, userId, mentionsEnabled) =>
      set((s) => withMemberFields(s, serverId, userId, { mentionsEnabled })),
    updateMemberStatus: (userId, status) => set((s) => withMemberFieldsEverywhere(s, userId, { status })),
    updateMemberProfile: (userId, fields) =>
      set((s) =>
        withMemberFieldsEverywhere(s, userId, {
          displayName: fields.displayName,
          avatarUrl: fields.avatarUrl,
          username: fields.username,
        }),
      ),

    setActiveChannel: (id) => set((s) => patch(s, { activeChannelId: id })),
    setActiveTextChannel: (id) => set((s) => patch(s, { activeTextChannelId: id })),
    reset: () => set((s) => ({ ...s, ...initialState() })),
  };
});

registerStoreReset('servers', () => useServerStore.getState().reset());

/** Server id of a channel among the loaded channel lists, or null. */
export function findChannelServerId(channelId: string): string | null {
  const { channels } = useServerStore.getState();
  for (const serverId of Object.keys(channels)) {
    if (channels[serverId].some((channel) => channel.id === channelId)) return serverId;
  }
  return null;
}
