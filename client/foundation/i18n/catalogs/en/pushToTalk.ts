import type { Catalog } from '../../types';

const pushToTalk: Catalog = {
  'pushToTalk.captureCancelled': 'Shortcut capture cancelled.',
  'pushToTalk.desktopOnly': 'Global push-to-talk only works in the desktop app.',
  'pushToTalk.primaryKeyRequired': 'You need to add a primary key too.',
  'pushToTalk.registerFailed': 'The shortcut could not be registered. Another app may already be using it.',
  'pushToTalk.shortcutRequired': 'Choose a shortcut for push-to-talk.',
  'pushToTalk.unassigned': 'No shortcut assigned',
  'pushToTalk.unsupportedKey': 'This key is not supported as a global shortcut.',
};

export default pushToTalk;
