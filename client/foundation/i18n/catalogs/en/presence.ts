import type { Catalog } from '../../types';

const presence: Catalog = {
  'presence.dnd': 'Do not disturb',
  'presence.idle': 'Away',
  'presence.offline': 'Offline',
  'presence.online': 'Online',
  'presence.error.updateFailed': 'Status could not be updated.',
};

export default presence;
