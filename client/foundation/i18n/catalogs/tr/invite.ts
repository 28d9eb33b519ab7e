import type { Catalog } from '../../types';

const invite: Catalog = {
  'invite.error.prepareFailed': 'Davet bağlantısı hazırlanamadı.',
};

export default invite;
