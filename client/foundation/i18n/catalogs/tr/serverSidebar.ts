import type { Catalog } from '../../types';

const serverSidebar: Catalog = {
  'serverSidebar.addServer': 'Sunucu ekle',
  'serverSidebar.dockLabel': 'Sunucular',
  'serverSidebar.homeAria': 'Ana sayfa',
  'serverSidebar.menu.delete': 'Sunucuyu sil',
  'serverSidebar.menu.leave': 'Sunucudan ayrıl',
  'serverSidebar.menu.settings': 'Sunucu ayarları',
};

export default serverSidebar;
