import type { Catalog } from '../../types';

const createServer: Catalog = {
  'createServer.error.generic': 'Something went wrong while creating the server.',
  'createServer.error.invalidInvite': 'The invite code is invalid.',
  'createServer.modal.createBody': 'Give your community a home. You can change the name later.',
  'createServer.modal.createKicker': 'New server',
  'createServer.modal.createSubmit': 'Create server',
  'createServer.modal.createTitle': 'Create your server',
  'createServer.modal.joinBody': 'Enter an invite code or link you received to join a server.',
  'createServer.modal.joinCodeLabel': 'Invite code or link',
  'createServer.modal.joinCodePlaceholder': 'Paste the code or a parlint://invite/... link',
  'createServer.modal.joinKicker': 'Invite',
  'createServer.modal.joinSubmit': 'Join server',
  'createServer.modal.joinTitle': 'Join a server',
  'createServer.modal.nameLabel': 'Server name',
  'createServer.modal.namePlaceholder': 'e.g. Night Owls',
  'createServer.modal.tabCreate': 'Create',
  'createServer.modal.tabJoin': 'Join',
  'createServer.modal.validating': 'Checking...',
  'createServer.modal.pictureLabel': 'Server picture (optional)',
  'createServer.modal.pictureChoose': 'Choose picture',
  'createServer.modal.pictureRemove': 'Remove',
  'createServer.error.pictureFailed': 'The server was created, but its picture could not be uploaded.',
};

export default createServer;
