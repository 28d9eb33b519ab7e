import type { Catalog } from '../../types';

const connection: Catalog = {
  'connection.connecting': 'Bağlanılıyor...',
  'connection.disconnectedBody': 'Canlı güncellemeler durdu. Gönderdiğin mesajlar yine iletilir; güncel kalmak için yeniden bağlan.',
  'connection.disconnectedTitle': 'Bağlantı kesildi',
  'connection.reconnect': 'Yeniden bağlan',
  'connection.reconnectingBody': 'Canlı güncellemeler birazdan devam edecek.',
  'connection.reconnectingTitle': 'Yeniden bağlanılıyor',
};

export default connection;
