import { useState } from 'react';
import { memberDisplayName } from '../foundation/permissions/permissions';
import type { Member } from '../foundation/records';
import type { AuthorPerson } from '../foundation/shell/features';
import { MemberMenu } from './MemberMenu';
import { ModerationDialog, type ModerationDialogKind } from './ModerationDialogs';

export interface AuthorMenuProps {
  serverId: string;
  userId: string;
  person: AuthorPerson;
  at: { x: number; y: number };
  onClose: () => void;
}

/**
 * The member menu for a message's author. Its dialogs hide the menu (it comes back when one is
 * cancelled); a done action closes everything. Reloads touch only the member lists, not the timeline.
 */
export function AuthorMenu({ serverId, userId, person, at, onClose }: AuthorMenuProps) {
  const [dialog, setDialog] = useState<{ kind: ModerationDialogKind; member: Member } | null>(null);
  if (dialog) {
    return (
      <ModerationDialog
        kind={dialog.kind}
        serverId={serverId}
        member={dialog.member}
        label={memberDisplayName(dialog.member)}
        scope="members"
        onClose={() => setDialog(null)}
        onDone={onClose}
      />
    );
  }
  return <MemberMenu serverId={serverId} userId={userId} at={at} scope="members" author={person} onClose={onClose} onDialog={(kind, member) => setDialog({ kind, member })} />;
}
