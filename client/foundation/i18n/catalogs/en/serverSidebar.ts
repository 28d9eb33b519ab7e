import type { Catalog } from '../../types';

const serverSidebar: Catalog = {
  'serverSidebar.addServer': 'Add a server',
  'serverSidebar.dockLabel': 'Servers',
  'serverSidebar.homeAria': 'Home',
  'serverSidebar.menu.delete': 'Delete server',
  'serverSidebar.menu.leave': 'Leave server',
  'serverSidebar.menu.settings': 'Server settings',
};

export default serverSidebar;
