// End-to-end tests open the settings tabs of this feature through their slots with this window hook
// (local and test builds only), so they can be reached before a settings window hosts them.
import { createRoot, type Root } from 'react-dom/client';
import { shellSlot, type ShellSlots } from '../../foundation/shell/features';

type TabSlot = 'serverSettingsRolesTab' | 'serverSettingsModerationTab' | 'serverSettingsBansTab';

export interface CommunityTestHook {
  openTab(slot: TabSlot, serverId: string): boolean;
  closeTab(): void;
}

export function installCommunityTestHook(target: Window): void {
  let root: Root | null = null;
  let host: HTMLElement | null = null;
  const hook: CommunityTestHook = {
    openTab(slot, serverId) {
      hook.closeTab();
      const Tab = shellSlot(slot) as ShellSlots[TabSlot] | undefined;
      if (!Tab) return false;
      host = document.createElement('div');
      host.className = 'modal-backdrop test-tab-host';
      document.body.appendChild(host);
      root = createRoot(host);
      root.render(
        <div className="modal-panel test-tab-panel" role="dialog" aria-label={slot} data-slot={slot}>
          <Tab serverId={serverId} />
        </div>,
      );
      return true;
    },
    closeTab() {
      root?.unmount();
      host?.remove();
      root = null;
      host = null;
    },
  };
  (target as unknown as { __parlintCommunityTesting: CommunityTestHook }).__parlintCommunityTesting = hook;
}
