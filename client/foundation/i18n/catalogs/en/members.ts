import { textFn, type Catalog } from '../../types';

const members: Catalog = {
  'members.group.offline': 'Offline',
  'members.group.online': 'Online',
  'members.loadMore.fetch': 'Load more members',
  'members.loadMore.render': 'Show more members',
  'members.placeholder.body': 'Members will appear here once they are loaded.',
  'members.placeholder.title': 'No members yet',
  'members.popout.fullProfile': 'Open full profile',
  'members.popout.moreRoles': textFn({ count: 'number' }, ({ count }) => `+${count} more`),
  'members.popout.note': 'Note',
  'members.popout.noteLoading': 'Loading note...',
  'members.popout.notePlaceholder': 'Click to add a note',
  'members.popout.noteSaveFailed': 'Private note could not be saved',
  'members.popout.noteSaving': 'Saving...',
  'members.popout.noteVisibleOnlyToYou': 'Only you can see this note.',
  'members.popout.roles': 'Roles',
  'members.popout.rolesEmpty': 'No roles',
  'members.status.localMuted': 'Muted for you',
  'members.status.serverMuted': 'Muted by the server',
};

export default members;
