import type { Catalog } from '../../types';

const invite: Catalog = {
  'invite.error.prepareFailed': 'The invite link could not be prepared.',
  'invite.error.copyFailed': 'The text could not be copied to the clipboard.',
};

export default invite;
