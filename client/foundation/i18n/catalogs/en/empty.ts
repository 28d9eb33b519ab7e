import type { Catalog } from '../../types';

const empty: Catalog = {
  'empty.addServer': 'Create or join a server',
  'empty.body': 'Create your own server or join one with an invite to start talking.',
  'empty.kicker': 'Parlint',
  'empty.title': 'You are not in any server yet',
};

export default empty;
