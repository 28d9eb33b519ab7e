import type { Catalog } from '../../types';

const serverManage: Catalog = {
  'serverManage.action.delete': 'Delete server',
  'serverManage.action.leave': 'Leave server',
  'serverManage.body.delete': 'This action cannot be undone. Type the server name exactly to continue.',
  'serverManage.body.leave': 'You will lose access to its channels until you are invited again.',
  'serverManage.confirmHint': 'Type "{name}" to confirm.',
  'serverManage.confirmLabel': 'Server name',
  'serverManage.kicker': 'Server',
  'serverManage.detail.delete': 'All channels, messages, and invites are removed permanently.',
  'serverManage.detail.leave': 'Your roles in this server will be removed.',
  'serverManage.error.delete': 'The server could not be deleted',
  'serverManage.error.leave': 'You could not leave the server',
  'serverManage.success.delete': 'Server deleted',
  'serverManage.success.leave': 'You left the server',
  'serverManage.title.delete': 'Delete server',
  'serverManage.title.leave': 'Leave server',
};

export default serverManage;
