import { useEffect, useRef, useState } from 'react';
import { useAuthStore } from '../session/store';
import { LoginScreen } from '../auth/LoginScreen';
import { isInHost } from '../host';
import { t as translateNow, useLocale } from '../i18n';
import { handleTrayAction, keepTrayMenuInStep, listenToTrayActions } from '../presence';
import { ConnectionBanner } from './ConnectionBanner';
import { shellFeature, shellSlot, type StartupUpdateState } from './features';
import { createLinkHandler } from './links';
import { takeAddressCodes } from './pageAddress';
import { openNotificationTarget } from './selection';
import { TitleBar } from './TitleBar';
import { ToastStack } from './ToastStack';
import { toast } from './toastStore';
import { WorkspacePage } from './WorkspacePage';

function initialUpdateState(): StartupUpdateState {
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

/** Shown while the start-up update check runs, until the update feature brings its own. */
function StartupUpdateFrame({ state, onRetry }: { state: StartupUpdateState; onRetry: () => void }) {
  const { t } = useLocale();
  const Screen = shellSlot('startupUpdateScreen');
  if (Screen) return <Screen state={state} onRetry={onRetry} />;
  return (
    <div className="loading-screen">
      <div className="loading-card">
        <span className="brand-mark is-animated" aria-hidden="true" />
        <h1 className="loading-title">{t(state.phase === 'error' ? 'app.updater.errorTitle' : 'app.updater.prepareTitle')}</h1>
        <p className="loading-body">{state.detail}</p>
        {state.phase === 'error' ? (
          <button type="button" className="button is-primary" onClick={onRetry}>
            {t('common.retry')}
          </button>
        ) : (
          <span className="spinner" aria-hidden="true" />
        )}
      </div>
    </div>
  );
}

/** The application root: frame, stage, dialogs, toasts and the start-up effects. */
export function App() {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const { locale } = useLocale();
  const [update, setUpdate] = useState<StartupUpdateState>(initialUpdateState);
  const [retry, setRetry] = useState(0);
  const [pendingInvite, setPendingInvite] = useState<string | null>(null);
  const links = useRef(createLinkHandler()).current;
  const authRef = useRef(isAuthenticated);
  authRef.current = isAuthenticated;

  // 1. The stored session.
  useEffect(() => {
    useAuthStore.getState().initFromStorage();
  }, []);

  // 2. The tray menu follows the signed-in flag and the presence preference.
  useEffect(() => keepTrayMenuInStep(), []);

  // 3. Start-up update check (host only).
  useEffect(() => {
    if (!isInHost()) return undefined;
    let cancelled = false;
    const check = shellFeature('runStartupUpdateCheck');
    if (!check) {
      setUpdate((state) => ({ ...state, phase: 'idle' }));
      return undefined;
    }
    setUpdate({ ...initialUpdateState(), phase: 'checking' });
    const report = (fields: Partial<StartupUpdateState>) => {
      if (!cancelled) setUpdate((state) => ({ ...state, ...fields }));
    };
    check(report, () => cancelled)
      .then(() => {
        if (!cancelled) setUpdate((state) => (state.phase === 'error' ? state : { ...state, phase: 'idle' }));
      })
      .catch((error) => {
        console.warn('[app] startup update check failed', error);
        report({ phase: 'error', detail: translateNow('app.updater.downloadFailed') });
      });
    return () => {
      cancelled = true;
    };
  }, [retry]);

  // 4. Codes in the page address.
  useEffect(() => {
    const { handoffCode, inviteCode } = takeAddressCodes();
    if (handoffCode) void links.startHandoff(handoffCode, inviteCode);
    else if (inviteCode) setPendingInvite(inviteCode);
  }, [links]);

  // 5. A pending invite opens once someone is signed in.
  useEffect(() => {
    if (!isAuthenticated || !pendingInvite) return;
    setPendingInvite(null);
    void links.openInvite(pendingInvite);
  }, [isAuthenticated, pendingInvite, links]);

  // 6. Deep links (host only).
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
  }, [links]);

  // 7. Tray actions (host only).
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

  // 8. Activated desktop notifications open their target while signed in.
  useEffect(() => {
    if (!isAuthenticated) return undefined;
    const register = shellFeature('onDesktopNotificationActivated');
    if (!register) return undefined;
    return register((target) => void openNotificationTarget(target));
  }, [isAuthenticated]);

  // 9. Push-to-talk shortcut while signed in.
  useEffect(() => {
    if (!isAuthenticated) return undefined;
    const start = shellFeature('startPushToTalk');
    return start ? start() : undefined;
  }, [isAuthenticated]);

  // The page's language follows the chosen one (screen readers, hyphenation).
  useEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);

  const ExternalLinkDialog = shellSlot('externalLinkDialog');
  let stage;
  if (update.phase !== 'idle') stage = <StartupUpdateFrame state={update} onRetry={() => setRetry((n) => n + 1)} />;
  else stage = isAuthenticated ? <WorkspacePage /> : <LoginScreen />;

  return (
    <div className="app-shell">
      <TitleBar />
      {isAuthenticated ? <ConnectionBanner /> : null}
      <main className={isAuthenticated ? 'app-stage' : 'login-stage'}>{stage}</main>
      {ExternalLinkDialog ? <ExternalLinkDialog /> : null}
      <ToastStack />
    </div>
  );
}
