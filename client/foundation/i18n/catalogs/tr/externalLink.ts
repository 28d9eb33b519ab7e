import type { Catalog } from '../../types';

const externalLink: Catalog = {
  'externalLink.error.openFailed': 'Bağlantı açılamadı.',
  'externalLink.modal.body': 'Bu bağlantı seni uygulama dışındaki bir siteye götürecek. Gitmeden önce adresi kontrol etmen iyi olur.',
  'externalLink.modal.defaultTitle': 'Harici bağlantı',
  'externalLink.modal.kicker': 'Harici bağlantı',
  'externalLink.modal.open': 'Bağlantıyı aç',
  'externalLink.modal.opening': 'Açılıyor...',
  'externalLink.modal.title': 'Parlint dışına çıkıyorsun',
};

export default externalLink;
