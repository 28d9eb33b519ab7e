// Channel messaging: the channel view (timeline, typing line, composer), message
// rendering, the confirmation every outgoing link passes through, and the notification centre.
import { registerShellSlots } from '../foundation/shell/features';
import { ChannelView } from './ChannelView';
import { DraftLinkPreview } from './DraftLinkPreview';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { LinkPreviewCard } from './LinkPreviewCard';
import { MessageContent } from './MessageContent';
import { NotificationLauncher } from './NotificationCentre';
import { TypingLine } from './TypingLine';
import { ConversationReactionBar } from './reactions/scopedBars';

export { ChannelView, type ChannelViewProps } from './ChannelView';
export { ExternalLinkDialog } from './ExternalLinkDialog';
export { MessageTimeline, type MessageTimelineProps } from './MessageTimeline';
export { Composer, type ComposerProps } from './Composer';
export { TypingLine } from './TypingLine';
export { MessageRow, type MessageRowProps } from './MessageRow';
export { MessageContent, type MessageContentProps } from './MessageContent';
export { LinkPreviewCard, type LinkPreviewCardProps } from './LinkPreviewCard';
export { useLinkPreview, type LinkPreviewState } from './useLinkPreview';
export { useMentionEditor, type MentionEditor, type MentionEditorOptions } from './useMentionEditor';
export * from './mentions';
export * from './links';
export { openExternalLink, requestExternalLinkOpen, useExternalLinkStore, type PendingLink } from './externalLink';
export { registerMessageRowExtensions, useMessageEditState, type MessageRowExtensions, type RowFlags } from './rowExtensions';
export { executeChannelCommand, loadChannelMessages, loadOlderMessages, postReadState, sendChannelMessage } from './actions';
export { VirtualList, type VirtualListHandle } from './VirtualList';

/** Puts the channel view, the external-link dialog and the message parts other timelines reuse into the shell's slots. */
export function registerMessagingSlots(): () => void {
  return registerShellSlots({
    channelView: ChannelView,
    externalLinkDialog: ExternalLinkDialog,
    messageText: MessageContent,
    linkPreviewCard: LinkPreviewCard,
    typingLine: TypingLine,
    draftLinkPreview: DraftLinkPreview,
    notificationLauncher: NotificationLauncher,
    conversationReactionBar: ConversationReactionBar,
  });
}
