import type { ChannelMessage, Reaction } from '../../foundation/records';
import type { RowFlags } from '../rowExtensions';
import { ReactionBar } from './ReactionBar';

/** Channel rows: AddReactions and ManageReactions decide; an empty bar has no add button (the row's action opens the picker). */
export function ChannelReactionBar({ message, serverId, flags }: { message: ChannelMessage; serverId: string; flags: RowFlags }) {
  return (
    <ReactionBar
      scope={{ kind: 'channel', channelId: message.channelId, serverId }}
      messageId={message.id}
      reactions={message.reactions}
      canAdd={flags.canAddReactions && !message.isDeleted}
      canManage={flags.canManageReactions}
      showAddWhenEmpty={false}
    />
  );
}

/** Conversation rows: anyone in the conversation reacts; no one manages others' reactions. */
export function ConversationReactionBar({ conversationId, messageId, reactions, canAdd }: { conversationId: string; messageId: string; reactions: Reaction[]; canAdd: boolean }) {
  return <ReactionBar scope={{ kind: 'conversation', conversationId }} messageId={messageId} reactions={reactions} canAdd={canAdd} />;
}
