// Sign-in handoff codes and invite codes from the page address and from deep links.
import { describeError, inviteApi, serviceErrorCode } from '../api';
import { exchangeHandoff } from '../auth/handoff';
import { t } from '../i18n';
import { shellFeature } from './features';
import { workspaceLoaded } from './liveStart';
import { openServer } from './selection';
import { toast } from './toastStore';

export interface LinkHandler {
  startHandoff(code: string, inviteCode: string | null): Promise<void>;
  openInvite(code: string): Promise<void>;
}

/**
 * Keeps the codes in flight so a repeated link (deep-link events can repeat) is handled
 * once; a code that failed is forgotten so the same link can retry.
 */
export function createLinkHandler(): LinkHandler {
  const handoffCodes = new Set<string>();
  const inviteCodes = new Set<string>();

  const openInvite = async (code: string): Promise<void> => {
    if (inviteCodes.has(code)) return;
    inviteCodes.add(code);
    try {
      const server = await inviteApi.join(code);
      await workspaceLoaded();
      await openServer(server.id, server);
      toast.success(t('app.invite.accepted'));
      return;
    } catch (error) {
      if (serviceErrorCode(error) === 'invites.already_member') {
        try {
          const invite = await inviteApi.get(code);
          await workspaceLoaded();
          await openServer(invite.serverId);
          toast.info(t('app.invite.alreadyOpened'));
          return;
        } catch (lookupError) {
          console.warn('[app] invite lookup after join conflict failed', lookupError);
        }
      }
      inviteCodes.delete(code);
      toast.error(describeError(error, 'app.invite.openFailed'));
    }
  };

  const startHandoff = async (code: string, inviteCode: string | null): Promise<void> => {
    if (handoffCodes.has(code)) return;
    handoffCodes.add(code);
    try {
      // A declined account switch ends here: the invite belonged to the other account.
      if (!(await exchangeHandoff(code, shellFeature('confirmAccountSwitch')))) return;
    } catch (error) {
      handoffCodes.delete(code);
      toast.error(describeError(error, 'app.handoff.failed'));
      return;
    }
    if (inviteCode) await openInvite(inviteCode);
  };

  return { startHandoff, openInvite };
}
