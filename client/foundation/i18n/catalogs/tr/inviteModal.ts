import { textFn, type Catalog } from '../../types';

const inviteModal: Catalog = {
  'inviteModal.chip24h': '24 saat',
  'inviteModal.chipUnlimited': 'Süresiz',
  'inviteModal.closeWindow': 'Kapat',
  'inviteModal.codeLabel': 'Davet kodu',
  'inviteModal.createOnlyBody': 'Davet etmek istediğin kişilerle bu bağlantıyı paylaş. 24 saat geçerlidir.',
  'inviteModal.expiryAt': '{value} tarihinde sona erer',
  'inviteModal.expiryUnlimited': 'Süresi dolmaz',
  'inviteModal.kicker': 'Kişi davet et',
  'inviteModal.linkLabel': 'Davet bağlantısı',
  'inviteModal.manageBody': 'Davet etmek istediğin kişilerle bu bağlantıyı paylaş. İstersen süresiz de yapabilirsin.',
  'inviteModal.maxUses': textFn({ count: 'number' }, ({ count }) => `En fazla ${count} kullanım`),
  'inviteModal.noPermission': 'Bu sunucuda davet oluşturma iznin yok.',
  'inviteModal.preparingBody': 'Hazırlanıyor...',
  'inviteModal.preparingCode': 'Kod hazırlanıyor...',
  'inviteModal.preparingLink': 'Bağlantı hazırlanıyor...',
  'inviteModal.toggleBody': 'Süresiz bağlantının süresi dolmaz ve sınırsız kez kullanılabilir.',
  'inviteModal.toggleTitle': 'Süresiz davet',
  'inviteModal.unlimitedUses': 'Sınırsız kullanım',
};

export default inviteModal;
