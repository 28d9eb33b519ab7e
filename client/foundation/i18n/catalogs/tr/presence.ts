import type { Catalog } from '../../types';

const presence: Catalog = {
  'presence.dnd': 'Meşgul',
  'presence.idle': 'Dışarıda',
  'presence.offline': 'Çevrim dışı',
  'presence.online': 'Çevrim içi',
  'presence.error.updateFailed': 'Durum güncellenemedi.',
};

export default presence;
