// Moving a member to another voice channel by dragging them in the channel sidebar.
import { useMemo, useState } from 'react';
import { useLocale } from '../foundation/i18n';
import { memberDisplayName } from '../foundation/permissions/permissions';
import type { Channel, Member, Role } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import type { VoiceMemberDragHandle } from '../foundation/shell/features';
import { usePointerDrag } from '../foundation/shell/ui/pointerDrag';
import { useServerStore } from '../foundation/stores/serverStore';
import { emptyList } from '../foundation/stores/shared';
import { moveMemberToVoice } from './moderationActions';
import { canDragVoiceMember, isVoiceMoveTarget } from './moderationRules';
import { DragPreview } from './DragPreview';

interface DraggedMember {
  userId: string;
  fromChannelId: string;
}

export function useVoiceMemberDrag(serverId: string) {
  const { t } = useLocale();
  const userId = useCurrentUserId();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const members = useServerStore((s) => s.members[serverId] ?? emptyList<Member>());
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const channels = useServerStore((s) => s.channels[serverId] ?? emptyList<Channel>());
  const [pendingUserId, setPendingUserId] = useState<string | null>(null);
  const byId = useMemo(() => new Map(members.map((m) => [m.userId, m])), [members]);
  const actor = userId ? (byId.get(userId) ?? null) : null;
  const ctx = { server, userId, actor, roles, moving: pendingUserId !== null };

  const pointer = usePointerDrag<DraggedMember, string>({
    bodyClass: 'is-voice-member-dragging',
    targetAt: (element, item) => {
      const channelId = element?.closest<HTMLElement>('[data-voice-target]')?.dataset.voiceTarget;
      return channelId && isVoiceMoveTarget(channels.find((c) => c.id === channelId), item.fromChannelId) ? channelId : null;
    },
    onDrop: (item, channelId) => {
      setPendingUserId(item.userId);
      void moveMemberToVoice(serverId, item.userId, channelId).finally(() => setPendingUserId(null));
    },
  });
  const drag = pointer.drag;

  const handle: VoiceMemberDragHandle = {
    canDrag: (id) => canDragVoiceMember(ctx, byId.get(id)),
    press: (id, fromChannelId, event) => {
      if (!canDragVoiceMember(ctx, byId.get(id))) return;
      // The press stays with the participant: the channel row around it does not start a drag.
      event.stopPropagation();
      pointer.press({ userId: id, fromChannelId }, event);
    },
    draggingUserId: drag?.started ? drag.item.userId : null,
    pendingUserId,
    clickSuppressed: pointer.clickSuppressed,
  };

  /** Drop marks on a channel row: every allowed channel lights up, the hovered one most. */
  const channelMarks = (channel: Channel): Record<`data-${string}`, string | undefined> => {
    if (!drag?.started || !isVoiceMoveTarget(channel, drag.item.fromChannelId)) return {};
    return { 'data-voice-target': channel.id, 'data-voice-drop': drag.target === channel.id ? 'target' : 'allowed' };
  };

  const dragged = drag?.started ? byId.get(drag.item.userId) : undefined;
  const preview =
    drag && dragged ? <DragPreview at={drag} mark="◉" name={memberDisplayName(dragged)} label={t('channelSidebar.preview.voiceDrop')} /> : null;

  return { handle, drag, channelMarks, preview, clickSuppressed: pointer.clickSuppressed };
}
