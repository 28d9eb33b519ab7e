// A stand-in of the host's start-up script with the same surface: every command and
// platform call goes to `reply`, events go to every listener.
import { vi } from 'vitest';
import type { HostApi } from '../foundation/host';

export type HostCallKind = 'invoke' | 'call';

export function installFakeHost(reply: (kind: HostCallKind, name: string, args: unknown) => Promise<unknown>) {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const api: HostApi = {
    invoke: (command, args) => reply('invoke', command, args),
    call: (operation, args) => reply('call', operation, args),
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  vi.stubGlobal('window', { __PARLINT_HOST__: api });
  const fire = (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h(payload));
  return { listeners, fire };
}
