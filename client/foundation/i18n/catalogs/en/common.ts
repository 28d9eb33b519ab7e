import { textFn, type Catalog } from '../../types';

const common: Catalog = {
  'common.add': 'Add',
  'common.botBadge': 'BOT',
  'common.cancel': 'Cancel',
  'common.close': 'Close',
  'common.create': 'Create',
  'common.creating': 'Creating...',
  'common.default': 'Default',
  'common.delete': 'Delete',
  'common.download': 'Download',
  'common.loadMore': 'Load more',
  'common.loading': 'Loading...',
  'common.membersCount': textFn({ count: 'number' }, ({ count }) => `${count} ${count === 1 ? 'member' : 'members'}`),
  'common.peopleCount': textFn({ count: 'number' }, ({ count }) => `${count} ${count === 1 ? 'person' : 'people'}`),
  'common.permissions': 'Permissions',
  'common.processing': 'Processing...',
  'common.retry': 'Retry',
  'common.save': 'Save',
  'common.settings': 'Settings',
  'common.unknown': 'Unknown',
};

export default common;
