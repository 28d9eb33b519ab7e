import { textFn, type Catalog } from '../../types';

const inviteModal: Catalog = {
  'inviteModal.chip24h': '24 hours',
  'inviteModal.chipUnlimited': 'Permanent',
  'inviteModal.closeWindow': 'Close',
  'inviteModal.codeLabel': 'Invite code',
  'inviteModal.createOnlyBody': 'Share this link with people you want to invite. It is valid for 24 hours.',
  'inviteModal.expiryAt': 'Expires on {value}',
  'inviteModal.expiryUnlimited': 'Never expires',
  'inviteModal.kicker': 'Invite people',
  'inviteModal.linkLabel': 'Invite link',
  'inviteModal.manageBody': 'Share this link with people you want to invite. You can also make it permanent.',
  'inviteModal.maxUses': textFn({ count: 'number' }, ({ count }) => `Up to ${count} ${count === 1 ? 'use' : 'uses'}`),
  'inviteModal.noPermission': 'You do not have permission to create invites in this server.',
  'inviteModal.preparingBody': 'Preparing...',
  'inviteModal.preparingCode': 'Preparing code...',
  'inviteModal.preparingLink': 'Preparing link...',
  'inviteModal.toggleBody': 'A permanent link never expires and can be used any number of times.',
  'inviteModal.toggleTitle': 'Permanent invite',
  'inviteModal.unlimitedUses': 'Unlimited uses',
};

export default inviteModal;
