import type { Catalog } from '../../types';

const empty: Catalog = {
  'empty.addServer': 'Sunucu oluştur ya da katıl',
  'empty.body': 'Konuşmaya başlamak için kendi sunucunu oluştur ya da bir davetle katıl.',
  'empty.kicker': 'Parlint',
  'empty.title': 'Henüz hiçbir sunucuda değilsin',
};

export default empty;
