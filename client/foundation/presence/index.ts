export {
  PRESENCE_STORAGE_KEY,
  PRESENCE_VALUES,
  currentPreference,
  isPresenceValue,
  normalizePresence,
  publishStoredPresence,
  readPresencePreference,
  usePresenceStore,
  type PresenceState,
} from './preference';
export {
  PRESENCE_APPEARANCE,
  PRESENCE_MENU_LABELS,
  effectivePresence,
  presenceAppearance,
  presenceColor,
  presenceLabel,
  type PresenceAppearance,
} from './appearance';
export { setPresence } from './setPresence';
export {
  TRAY_ACTION_EVENT,
  handleTrayAction,
  keepTrayMenuInStep,
  listenToTrayActions,
  syncTrayMenuState,
  type TrayActionPayload,
} from './tray';
