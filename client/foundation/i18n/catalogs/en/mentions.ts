import type { Catalog } from '../../types';

const mentions: Catalog = {
  'mentions.labelFallback': 'mention',
  'mentions.roleFallback': 'role',
  'mentions.roleTypeLabel': 'Role',
  'mentions.section.roles': 'Roles',
  'mentions.section.users': 'Users',
};

export default mentions;
