import type { Catalog } from '../../types';

const createServer: Catalog = {
  'createServer.error.generic': 'Sunucu oluşturulurken bir sorun oluştu.',
  'createServer.error.invalidInvite': 'Davet kodu geçersiz.',
  'createServer.modal.createBody': 'Topluluğuna bir yuva aç. Adını daha sonra değiştirebilirsin.',
  'createServer.modal.createKicker': 'Yeni sunucu',
  'createServer.modal.createSubmit': 'Sunucu oluştur',
  'createServer.modal.createTitle': 'Sunucunu oluştur',
  'createServer.modal.joinBody': 'Bir sunucuya katılmak için aldığın davet kodunu ya da bağlantısını gir.',
  'createServer.modal.joinCodeLabel': 'Davet kodu veya bağlantısı',
  'createServer.modal.joinCodePlaceholder': 'Kodu ya da bir parlint://invite/... bağlantısını yapıştır',
  'createServer.modal.joinKicker': 'Davet',
  'createServer.modal.joinSubmit': 'Sunucuya katıl',
  'createServer.modal.joinTitle': 'Bir sunucuya katıl',
  'createServer.modal.nameLabel': 'Sunucu adı',
  'createServer.modal.namePlaceholder': 'örn. Gece Kuşları',
  'createServer.modal.tabCreate': 'Oluştur',
  'createServer.modal.tabJoin': 'Katıl',
  'createServer.modal.validating': 'Kontrol ediliyor...',
  'createServer.modal.pictureLabel': 'Sunucu resmi (isteğe bağlı)',
  'createServer.modal.pictureChoose': 'Resim seç',
  'createServer.modal.pictureRemove': 'Kaldır',
  'createServer.error.pictureFailed': 'Sunucu oluşturuldu ama resmi yüklenemedi.',
};

export default createServer;
