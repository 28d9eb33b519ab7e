// Start at login: the host launches the app hidden in the tray.
import { autostart, isInHost } from '../foundation/host';

export function isAutostartAvailable(): boolean {
  return isInHost();
}

/** Whether the host will start the app at login; outside the host, false. */
export async function readAutostart(): Promise<boolean> {
  if (!isInHost()) return false;
  return autostart.isEnabled();
}

export async function setAutostart(on: boolean): Promise<void> {
  if (!isInHost()) throw new Error('Autostart is only available in the desktop runtime.');
  if (on) await autostart.enable();
  else await autostart.disable();
}
