import type { Catalog } from '../../types';

const invite: Catalog = {
  'invite.error.prepareFailed': 'Davet bağlantısı hazırlanamadı.',
  'invite.error.copyFailed': 'Metin panoya kopyalanamadı.',
};

export default invite;
