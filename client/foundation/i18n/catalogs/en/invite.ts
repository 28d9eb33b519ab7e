import type { Catalog } from '../../types';

const invite: Catalog = {
  'invite.error.prepareFailed': 'The invite link could not be prepared.',
};

export default invite;
