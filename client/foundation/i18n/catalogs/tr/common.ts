import { textFn, type Catalog } from '../../types';

const common: Catalog = {
  'common.add': 'Ekle',
  'common.botBadge': 'BOT',
  'common.cancel': 'İptal',
  'common.close': 'Kapat',
  'common.create': 'Oluştur',
  'common.creating': 'Oluşturuluyor...',
  'common.default': 'Varsayılan',
  'common.delete': 'Sil',
  'common.download': 'İndir',
  'common.loadMore': 'Daha fazla yükle',
  'common.loading': 'Yükleniyor...',
  'common.membersCount': textFn({ count: 'number' }, ({ count }) => `${count} üye`),
  'common.peopleCount': textFn({ count: 'number' }, ({ count }) => `${count} kişi`),
  'common.permissions': 'İzinler',
  'common.processing': 'İşleniyor...',
  'common.retry': 'Yeniden dene',
  'common.save': 'Kaydet',
  'common.settings': 'Ayarlar',
  'common.unknown': 'Bilinmiyor',
};

export default common;
