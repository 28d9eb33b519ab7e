// Imported once by the entry script: fills the shell's channel view and link dialog slots, and
// opens the member popout (a shared store) from authors and mentions.
import { popoutRequestFor, usePopoutStore } from '../foundation/stores/peopleViews';
import { useServerStore } from '../foundation/stores/serverStore';
import { registerShellFeatures } from '../foundation/shell/features';
import { prefetchChannelPage } from './actions';
import { registerMessagingSlots } from './index';
import { ChannelReactionBar } from './reactions/scopedBars';
import { registerMessageRowExtensions } from './rowExtensions';
import { MessageAttachments } from './attachments/MessageAttachments';
import { RowActions } from './RowActions';

registerMessagingSlots();
registerShellFeatures({ prefetchChannelPage });
registerMessageRowExtensions({
  attachments: MessageAttachments,
  reactionBar: ChannelReactionBar,
  actionBar: RowActions,
  openMemberPopout: (userId, anchor, source) => {
    const serverId = useServerStore.getState().activeServerId;
    if (serverId) usePopoutStore.getState().openPopout(popoutRequestFor(serverId, userId, anchor, source));
  },
});
