// The root's start-up steps, in the order they run (React runs effects in this order).
// Each is a hook of its own so the root reads as one list: see useStartupSteps at the end.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { isInHost } from '../host';
import { t as translateNow } from '../i18n';
import { handleTrayAction, keepTrayMenuInStep, listenToTrayActions } from '../presence';
import { useAuthStore } from '../session/store';
import { shellFeature, type StartupUpdateState } from './features';
import { createLinkHandler, type LinkHandler } from './links';
import { takeAddressCodes } from './pageAddress';
import { openNotificationTarget } from './selection';
import { toast } from './toastStore';

export function initialUpdateState(): StartupUpdateState {
  const inHost = isInHost();
  return {
    phase: inHost ? 'checking' : 'idle',
    version: null,
    detail: inHost ? translateNow('app.updater.startupChecking') : '',
    progress: null,
    downloadedBytes: 0,
    totalBytes: null,
  };
}

type SetInvite = Dispatch<SetStateAction<string | null>>;

/** 1. The stored session becomes the signed-in user. */
function useStoredSession(): void {
  useEffect(() => {
    useAuthStore.getState().initFromStorage();
  }, []);
}

/** 2. The tray menu follows the signed-in flag and the presence preference. */
function useTrayMenuInStep(): void {
  useEffect(() => keepTrayMenuInStep(), []);
}

/** 3. Start-up update check (host only); `retry` runs it again. */
function useStartupUpdateCheck(retry: number, setUpdate: Dispatch<SetStateAction<StartupUpdateState>>): void {
  useEffect(() => {
    if (!isInHost()) return undefined;
    let cancelled = false;
    const run = shellFeature('runStartupUpdateCheck');
    if (!run) {
      setUpdate((state) => (state.phase === 'idle' ? state : { ...state, phase: 'idle' }));
      return undefined;
    }
    const stop = run(
      (change) => {
        if (!cancelled) setUpdate(change);
      },
      () => cancelled,
    );
    return () => {
      cancelled = true;
      stop();
    };
  }, [retry, setUpdate]);
}

/** 4. Codes in the page address: a handoff signs in, an invite waits for a user. */
function useAddressCodes(links: LinkHandler, setPendingInvite: SetInvite): void {
  useEffect(() => {
    const { handoffCode, inviteCode } = takeAddressCodes();
    if (handoffCode) void links.startHandoff(handoffCode, inviteCode);
    else if (inviteCode) setPendingInvite(inviteCode);
  }, [links, setPendingInvite]);
}

/** 5. A pending invite opens once someone is signed in. */
function usePendingInvite(links: LinkHandler, isAuthenticated: boolean, pendingInvite: string | null, setPendingInvite: SetInvite): void {
  useEffect(() => {
    if (!isAuthenticated || !pendingInvite) return;
    setPendingInvite(null);
    void links.openInvite(pendingInvite);
  }, [isAuthenticated, pendingInvite, links, setPendingInvite]);
}

/** 6. Deep links (host only): the launch links, then each later one. */
function useDeepLinks(links: LinkHandler, isAuthenticated: boolean, setPendingInvite: SetInvite): void {
  const authRef = useRef(isAuthenticated);
  authRef.current = isAuthenticated;
  useEffect(() => {
    if (!isInHost()) return undefined;
    const read = shellFeature('readLaunchDeepLinks');
    const subscribe = shellFeature('subscribeDeepLinks');
    const parse = shellFeature('parseDeepLinks');
    if (!read || !subscribe || !parse) return undefined;
    let cancelled = false;
    let unsubscribe: (() => void) | null = null;
    const handle = (urls: string[]) => {
      if (cancelled) return;
      const { handoffCode, inviteCode } = parse(urls);
      if (handoffCode) void links.startHandoff(handoffCode, inviteCode);
      else if (inviteCode) {
        if (authRef.current) void links.openInvite(inviteCode);
        else setPendingInvite(inviteCode);
      }
    };
    (async () => {
      const off = await subscribe(handle);
      if (cancelled) {
        off();
        return;
      }
      unsubscribe = off;
      const launched = await read();
      if (launched.length > 0) handle(launched);
    })().catch((error) => {
      console.warn('[app] deep link bootstrap failed', error);
      toast.error(translateNow('app.updater.deepLinkFailed'));
    });
    return () => {
      cancelled = true;
      unsubscribe?.();
    };
  }, [links, setPendingInvite]);
}

/** 7. Tray actions (host only). */
function useTrayActions(): void {
  useEffect(() => {
    if (!isInHost()) return undefined;
    let cancelled = false;
    let unsubscribe: (() => void) | null = null;
    listenToTrayActions((payload) => {
      handleTrayAction(payload).catch((error) => console.warn('[app] tray action failed', error));
    })
      .then((off) => {
        if (cancelled) off();
        else unsubscribe = off;
      })
      .catch((error) => console.warn('[app] tray action subscription failed', error));
    return () => {
      cancelled = true;
      unsubscribe?.();
    };
  }, []);
}

/** 8. Activated desktop notifications open their target while signed in. */
function useNotificationActivation(isAuthenticated: boolean): void {
  useEffect(() => {
    if (!isAuthenticated) return undefined;
    const register = shellFeature('onDesktopNotificationActivated');
    if (!register) return undefined;
    return register((target) => void openNotificationTarget(target));
  }, [isAuthenticated]);
}

/** 9. Push-to-talk shortcut while signed in. */
function usePushToTalk(isAuthenticated: boolean): void {
  useEffect(() => {
    if (!isAuthenticated) return undefined;
    const start = shellFeature('startPushToTalk');
    return start ? start() : undefined;
  }, [isAuthenticated]);
}

/** Every start-up step of the root, in order. Returns the update check's state and its retry. */
export function useStartupSteps(isAuthenticated: boolean): { update: StartupUpdateState; retryUpdate: () => void } {
  const [update, setUpdate] = useState<StartupUpdateState>(initialUpdateState);
  const [retry, setRetry] = useState(0);
  const [pendingInvite, setPendingInvite] = useState<string | null>(null);
  const links = useRef(createLinkHandler()).current;

  useStoredSession();
  useTrayMenuInStep();
  useStartupUpdateCheck(retry, setUpdate);
  useAddressCodes(links, setPendingInvite);
  usePendingInvite(links, isAuthenticated, pendingInvite, setPendingInvite);
  useDeepLinks(links, isAuthenticated, setPendingInvite);
  useTrayActions();
  useNotificationActivation(isAuthenticated);
  usePushToTalk(isAuthenticated);

  return { update, retryUpdate: () => setRetry((n) => n + 1) };
}
