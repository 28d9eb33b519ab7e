import { create } from 'zustand';
import { registerStoreReset } from '../session/resetRegistry';

export type SettingsTab = 'profile' | 'server' | 'audio' | 'app';

export interface SettingsDialogState {
  open: boolean;
  tab: SettingsTab;
  openSettings(tab: SettingsTab): void;
  setTab(tab: SettingsTab): void;
  close(): void;
}

export const useSettingsDialogStore = create<SettingsDialogState>()((set) => ({
  open: false,
  tab: 'profile',
  openSettings: (tab) => set({ open: true, tab }),
  setTab: (tab) => set({ tab }),
  close: () => set({ open: false }),
}));

registerStoreReset('settingsDialog', () => useSettingsDialogStore.getState().close());
