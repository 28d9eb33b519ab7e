import { create } from 'zustand';
import type { Track } from 'livekit-client';
import type { VoiceParticipant } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { emptyList, mapList, mergeDefined, patch, setEntry, type IdMap } from './shared';

export type VoiceScope = 'channel' | 'conversation';
export type ConnectionQuality = 'unknown' | 'excellent' | 'good' | 'poor' | 'lost';

export interface ScreenShare {
  userId: string;
  displayName: string;
  label: string;
  surfaceLabel: string;
  isLocal: boolean;
  videoTrack: Track | null;
  audioTrack: Track | null;
}

export interface ScreenSharePreferences {
  resolution: '720p' | '900p' | '1080p' | (string & {});
  frameRate: number;
  includeAudio: boolean;
  contentHint: 'text' | 'motion' | 'detail' | (string & {});
}

export interface VoiceStoreState {
  activeScope: VoiceScope | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
  /** The media-server room; its type belongs to the voice feature (a handle here). */
  room: object | null;
  participants: VoiceParticipant[];
  channelParticipants: IdMap<VoiceParticipant[]>;
  conversationParticipants: IdMap<VoiceParticipant[]>;
  isMuted: boolean;
  isServerMuted: boolean;
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
  manualMutePreference: boolean;
  pushToTalkPressed: boolean;
  isDeafened: boolean;
  connecting: boolean;
  connectionQuality: ConnectionQuality;
  screenShares: ScreenShare[];
  activeScreenShareUserId: string | null;
  screenShareStarting: boolean;
  screenShareModalOpen: boolean;
  screenSharePreferences: ScreenSharePreferences;
}

export type VoiceParticipantFields = Partial<Omit<VoiceParticipant, 'userId'>>;

export interface VoiceStoreActions {
  setActiveChannel(id: string | null): void;
  setActiveConversation(id: string | null): void;
  setParticipants(list: VoiceParticipant[]): void;
  setChannelParticipantsSnapshot(channelIds: string[], map: IdMap<VoiceParticipant[]>): void;
  setConversationParticipantsSnapshot(conversationIds: string[], map: IdMap<VoiceParticipant[]>): void;
  upsertChannelParticipant(channelId: string, participant: VoiceParticipant): void;
  removeChannelParticipant(channelId: string, userId: string): void;
  upsertConversationParticipant(conversationId: string, participant: VoiceParticipant): void;
  removeConversationParticipant(conversationId: string, userId: string): void;
  addParticipant(participant: VoiceParticipant): void;
  removeParticipant(userId: string): void;
  updateParticipant(userId: string, fields: VoiceParticipantFields): void;
  updateUserProfile(userId: string, fields: Partial<Pick<VoiceParticipant, 'displayName' | 'avatarUrl'>>): void;
  setScreenShares(list: ScreenShare[]): void;
  setIsMuted(flag: boolean): void;
  setIsServerMuted(flag: boolean): void;
  setCanPublishMicrophone(flag: boolean): void;
  setCanShareScreen(flag: boolean): void;
  setManualMutePreference(flag: boolean): void;
  setPushToTalkPressed(flag: boolean): void;
  setIsDeafened(flag: boolean): void;
  setConnecting(flag: boolean): void;
  setScreenShareStarting(flag: boolean): void;
  setScreenShareModalOpen(flag: boolean): void;
  setRoom(room: object | null): void;
  setConnectionQuality(quality: ConnectionQuality): void;
  setScreenSharePreferences(preferences: ScreenSharePreferences): void;
  setActiveScreenShareUserId(id: string | null): void;
  setSessionPublishCapabilities(capabilities: { canPublishMicrophone: boolean; canShareScreen: boolean }): void;
  resetConnection(): void;
  resetAll(): void;
}

export type VoiceStore = VoiceStoreState & VoiceStoreActions;

const DEFAULT_SCREEN_SHARE_PREFERENCES: ScreenSharePreferences = Object.freeze({
  resolution: '1080p',
  frameRate: 30,
  includeAudio: false,
  contentHint: 'text',
}) as ScreenSharePreferences;

const connectionState = (): Omit<VoiceStoreState, 'channelParticipants' | 'conversationParticipants'> => ({
  activeScope: null,
  activeChannelId: null,
  activeConversationId: null,
  room: null,
  participants: emptyList(),
  isMuted: false,
  isServerMuted: false,
  canPublishMicrophone: false,
  canShareScreen: false,
  manualMutePreference: false,
  pushToTalkPressed: false,
  isDeafened: false,
  connecting: false,
  connectionQuality: 'unknown',
  screenShares: emptyList(),
  activeScreenShareUserId: null,
  screenShareStarting: false,
  screenShareModalOpen: false,
  screenSharePreferences: DEFAULT_SCREEN_SHARE_PREFERENCES,
});

function withoutUser(list: VoiceParticipant[] | undefined, userId: string): VoiceParticipant[] | undefined {
  if (!list || !list.some((p) => p.userId === userId)) return list;
  return list.filter((p) => p.userId !== userId);
}

function upsert(list: VoiceParticipant[] | undefined, participant: VoiceParticipant): VoiceParticipant[] {
  return [...(withoutUser(list, participant.userId) ?? []), participant];
}

type SnapshotKey = 'channelParticipants' | 'conversationParticipants';

/** Where the connected room's participants are mirrored, or null without a room scope. */
function activeSnapshot(s: VoiceStoreState): { key: SnapshotKey; id: string } | null {
  if (s.activeScope === 'channel' && s.activeChannelId) return { key: 'channelParticipants', id: s.activeChannelId };
  if (s.activeScope === 'conversation' && s.activeConversationId) {
    return { key: 'conversationParticipants', id: s.activeConversationId };
  }
  return null;
}

function withActiveSnapshot(
  s: VoiceStore,
  change: (list: VoiceParticipant[] | undefined) => VoiceParticipant[] | undefined,
): Partial<VoiceStore> {
  const target = activeSnapshot(s);
  if (!target) return {};
  const current = s[target.key][target.id];
  const next = change(current);
  if (next === current || next === undefined) return {};
  return { [target.key]: setEntry(s[target.key], target.id, next) };
}

function snapshotOf(ids: string[], map: IdMap<VoiceParticipant[]>, current: IdMap<VoiceParticipant[]>) {
  let next = current;
  for (const id of ids) {
    const list = map[id] ?? emptyList<VoiceParticipant>();
    const previous = current[id];
    // An empty list replacing an empty list is no change.
    if (previous && previous.length === 0 && list.length === 0) continue;
    next = setEntry(next, id, list);
  }
  return next;
}

export const useVoiceStore = create<VoiceStore>()((set) => {
  const flag =
    <K extends keyof VoiceStoreState>(key: K) =>
    (value: VoiceStoreState[K]) =>
      set((s) => patch(s, { [key]: value } as Partial<VoiceStore>));

  return {
    ...connectionState(),
    channelParticipants: {},
    conversationParticipants: {},

    setActiveChannel: (id) =>
      set((s) => patch(s, { activeScope: id ? 'channel' : null, activeChannelId: id, activeConversationId: null })),
    setActiveConversation: (id) =>
      set((s) => patch(s, { activeScope: id ? 'conversation' : null, activeConversationId: id, activeChannelId: null })),
    setParticipants: (list) => set((s) => patch(s, { participants: list, ...withActiveSnapshot(s, () => list) })),
    setChannelParticipantsSnapshot: (ids, map) =>
      set((s) => patch(s, { channelParticipants: snapshotOf(ids, map ?? {}, s.channelParticipants) })),
    setConversationParticipantsSnapshot: (ids, map) =>
      set((s) => patch(s, { conversationParticipants: snapshotOf(ids, map ?? {}, s.conversationParticipants) })),
    upsertChannelParticipant: (channelId, participant) =>
      set((s) => ({
        ...s,
        channelParticipants: setEntry(s.channelParticipants, channelId, upsert(s.channelParticipants[channelId], participant)),
      })),
    removeChannelParticipant: (channelId, userId) =>
      set((s) => {
        const next = withoutUser(s.channelParticipants[channelId], userId);
        return next === s.channelParticipants[channelId] || !next
          ? s
          : { ...s, channelParticipants: setEntry(s.channelParticipants, channelId, next) };
      }),
    upsertConversationParticipant: (conversationId, participant) =>
      set((s) => ({
        ...s,
        conversationParticipants: setEntry(
          s.conversationParticipants,
          conversationId,
          upsert(s.conversationParticipants[conversationId], participant),
        ),
      })),
    removeConversationParticipant: (conversationId, userId) =>
      set((s) => {
        const next = withoutUser(s.conversationParticipants[conversationId], userId);
        return next === s.conversationParticipants[conversationId] || !next
          ? s
          : { ...s, conversationParticipants: setEntry(s.conversationParticipants, conversationId, next) };
      }),
    addParticipant: (participant) =>
      set((s) => ({
        ...s,
        participants: upsert(s.participants, participant),
        ...withActiveSnapshot(s, (list) => upsert(list, participant)),
      })),
    removeParticipant: (userId) =>
      set((s) => {
        const screenShares = s.screenShares.some((share) => share.userId === userId)
          ? s.screenShares.filter((share) => share.userId !== userId)
          : s.screenShares;
        return patch(s, {
          participants: withoutUser(s.participants, userId) ?? s.participants,
          screenShares,
          activeScreenShareUserId: s.activeScreenShareUserId === userId ? null : s.activeScreenShareUserId,
          ...withActiveSnapshot(s, (list) => withoutUser(list, userId)),
        });
      }),
    updateParticipant: (userId, fields) =>
      set((s) => {
        const update = (p: VoiceParticipant): VoiceParticipant => (p.userId === userId ? mergeDefined<VoiceParticipant>(p, fields) : p);
        return patch(s, {
          participants: mapList(s.participants, update),
          ...withActiveSnapshot(s, (list) => mapList(list ?? s.participants, update)),
        });
      }),
    updateUserProfile: (userId, fields) =>
      set((s) => {
        const given = { displayName: fields.displayName, avatarUrl: fields.avatarUrl };
        const update = (p: VoiceParticipant) => (p.userId === userId ? mergeDefined(p, given) : p);
        const mapSnapshots = (map: IdMap<VoiceParticipant[]>) => {
          let next = map;
          for (const id of Object.keys(map)) {
            const list = mapList(map[id], update);
            if (list !== map[id]) next = setEntry(next, id, list);
          }
          return next;
        };
        return patch(s, {
          participants: mapList(s.participants, update),
          channelParticipants: mapSnapshots(s.channelParticipants),
          conversationParticipants: mapSnapshots(s.conversationParticipants),
          screenShares:
            fields.displayName === undefined
              ? s.screenShares
              : mapList(s.screenShares, (share) =>
                  share.userId === userId ? mergeDefined(share, { displayName: fields.displayName }) : share,
                ),
        });
      }),
    setScreenShares: (list) =>
      set((s) =>
        patch(s, {
          screenShares: list,
          activeScreenShareUserId:
            s.activeScreenShareUserId && list.some((share) => share.userId === s.activeScreenShareUserId)
              ? s.activeScreenShareUserId
              : null,
        }),
      ),

    setIsMuted: flag('isMuted'),
    setIsServerMuted: flag('isServerMuted'),
    setCanPublishMicrophone: flag('canPublishMicrophone'),
    setCanShareScreen: flag('canShareScreen'),
    setManualMutePreference: flag('manualMutePreference'),
    setPushToTalkPressed: flag('pushToTalkPressed'),
    setIsDeafened: flag('isDeafened'),
    setConnecting: flag('connecting'),
    setScreenShareStarting: flag('screenShareStarting'),
    setScreenShareModalOpen: flag('screenShareModalOpen'),
    setRoom: flag('room'),
    setConnectionQuality: flag('connectionQuality'),
    setScreenSharePreferences: flag('screenSharePreferences'),
    setActiveScreenShareUserId: flag('activeScreenShareUserId'),
    setSessionPublishCapabilities: ({ canPublishMicrophone, canShareScreen }) =>
      set((s) => patch(s, { canPublishMicrophone, canShareScreen })),

    resetConnection: () => set((s) => patch(s, connectionState())),
    resetAll: () => set((s) => patch(s, { ...connectionState(), channelParticipants: {}, conversationParticipants: {} })),
  };
});

registerStoreReset('voice', () => useVoiceStore.getState().resetAll());
