import { textFn, type Catalog } from '../../types';

const members: Catalog = {
  'members.group.offline': 'Çevrim dışı',
  'members.group.online': 'Çevrim içi',
  'members.loadMore.fetch': 'Daha fazla üye yükle',
  'members.loadMore.render': 'Daha fazla üye göster',
  'members.placeholder.body': 'Üyeler yüklendiğinde burada görünecek.',
  'members.placeholder.title': 'Henüz üye yok',
  'members.popout.fullProfile': 'Tam profili aç',
  'members.popout.moreRoles': textFn({ count: 'number' }, ({ count }) => `+${count} rol daha`),
  'members.popout.note': 'Not',
  'members.popout.noteLoading': 'Not yükleniyor...',
  'members.popout.notePlaceholder': 'Not eklemek için tıkla',
  'members.popout.noteSaveFailed': 'Kişisel not kaydedilemedi',
  'members.popout.noteSaving': 'Kaydediliyor...',
  'members.popout.noteVisibleOnlyToYou': 'Bu notu yalnızca sen görebilirsin.',
  'members.popout.roles': 'Roller',
  'members.popout.rolesEmpty': 'Rol yok',
  'members.status.localMuted': 'Senin için susturuldu',
  'members.status.serverMuted': 'Sunucuda susturuldu',
};

export default members;
