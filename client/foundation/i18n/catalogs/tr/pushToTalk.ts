import type { Catalog } from '../../types';

const pushToTalk: Catalog = {
  'pushToTalk.captureCancelled': 'Kısayol yakalama iptal edildi.',
  'pushToTalk.desktopOnly': 'Global bas-konuş yalnızca masaüstü uygulamasında çalışır.',
  'pushToTalk.primaryKeyRequired': 'Bir ana tuş da eklemelisin.',
  'pushToTalk.registerFailed': 'Kısayol kaydedilemedi. Başka bir uygulama bu kombinasyonu kullanıyor olabilir.',
  'pushToTalk.shortcutRequired': 'Bas-konuş için bir kısayol seçmelisin.',
  'pushToTalk.unassigned': 'Kısayol atanmadı',
  'pushToTalk.unsupportedKey': 'Bu tuş global kısayol olarak desteklenmiyor.',
};

export default pushToTalk;
