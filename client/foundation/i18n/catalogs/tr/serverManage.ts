import type { Catalog } from '../../types';

const serverManage: Catalog = {
  'serverManage.action.delete': 'Sunucuyu sil',
  'serverManage.action.leave': 'Sunucudan ayrıl',
  'serverManage.body.delete': 'Bu işlem geri alınamaz. Devam etmek için sunucu adını aynen yaz.',
  'serverManage.body.leave': 'Yeniden davet edilene kadar kanallarına erişemeyeceksin.',
  'serverManage.confirmHint': 'Onaylamak için "{name}" yaz.',
  'serverManage.confirmLabel': 'Sunucu adı',
  'serverManage.kicker': 'Sunucu',
  'serverManage.detail.delete': 'Tüm kanallar, mesajlar ve davetler kalıcı olarak silinir.',
  'serverManage.detail.leave': 'Bu sunucudaki rollerin kaldırılacak.',
  'serverManage.error.delete': 'Sunucu silinemedi',
  'serverManage.error.leave': 'Sunucudan ayrılamadın',
  'serverManage.success.delete': 'Sunucu silindi',
  'serverManage.success.leave': 'Sunucudan ayrıldın',
  'serverManage.title.delete': 'Sunucuyu sil',
  'serverManage.title.leave': 'Sunucudan ayrıl',
};

export default serverManage;
