import type { Catalog } from '../../types';

const mentions: Catalog = {
  'mentions.labelFallback': 'etiket',
  'mentions.roleFallback': 'rol',
  'mentions.roleTypeLabel': 'Rol',
  'mentions.section.roles': 'Roller',
  'mentions.section.users': 'Kullanicilar',
};

export default mentions;
