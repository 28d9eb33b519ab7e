import { textFn, type Catalog } from '../../types';

const notifications: Catalog = {
  'notifications.actor.someone': 'Birisi',
  'notifications.center.aria': 'Bildirim merkezi',
  'notifications.center.closeAria': 'Bildirimleri kapat',
  'notifications.center.emptyBody': 'Yeni etiketlemeler geldiğinde burada görünecek.',
  'notifications.center.emptyTitle': 'Bildirim yok',
  'notifications.center.markAllRead': 'Okundu say',
  'notifications.center.subtitleEmpty': 'Şimdilik yeni bildirim yok.',
  'notifications.center.subtitleUnread': 'Yeni etiketlemeler ve hareketler burada toplanır.',
  'notifications.center.title': 'Bildirimler',
  'notifications.center.unreadCount': textFn({ count: 'number' }, ({ count }) => `${count} okunmamış`),
  'notifications.headline.callDefault': 'Sesli sohbet daveti',
  'notifications.headline.conversationDefault': 'Yeni sohbet hareketi',
  'notifications.headline.default': 'Yeni bildirim',
  'notifications.headline.friendAccepted': '{actor} isteğini kabul etti',
  'notifications.headline.friendRequest': '{actor} sana arkadaşlık isteği gönderdi',
  'notifications.headline.reaction': '{actor} mesajına tepki verdi',
  'notifications.headline.reply': '{actor} mesajına yanıt verdi',
  'notifications.headline.tag': '{actor} seni etiketledi',
  'notifications.kind.call': 'Arama',
  'notifications.kind.conversation': 'Sohbet',
  'notifications.kind.default': 'Bildirim',
  'notifications.kind.friend': 'Arkadaş',
  'notifications.kind.reaction': 'Tepki',
  'notifications.kind.reply': 'Yanıt',
  'notifications.kind.tag': 'Etiketleme',
  'notifications.preview.default': 'Ayrıntıları görmek için bildirimi aç.',
  'notifications.preview.tag': 'Sohbetin yeni ayrıntılarını görmek için bildirimi aç.',
  'notifications.time.justNow': 'Az önce',
};

export default notifications;
