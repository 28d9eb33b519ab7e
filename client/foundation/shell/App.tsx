import './App.css';
import { useAuthStore } from '../session/store';
import { LoginScreen } from '../auth/LoginScreen';
import { useLocale } from '../i18n';
import { ConnectionBanner } from './ConnectionBanner';
import { shellSlot, type StartupUpdateState } from './features';
import { useStartupSteps } from './startupSteps';
import { TitleBar } from './TitleBar';
import { ToastStack } from './ToastStack';
import { WorkspacePage } from './WorkspacePage';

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

/** The application root: frame, stage, dialogs and toasts; start-up runs as the steps in startupSteps. */
export function App() {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const { update, retryUpdate } = useStartupSteps(isAuthenticated);

  const ExternalLinkDialog = shellSlot('externalLinkDialog');
  const AccountSwitchDialog = shellSlot('accountSwitchDialog');
  let stage;
  if (update.phase !== 'idle') stage = <StartupUpdateFrame state={update} onRetry={retryUpdate} />;
  else stage = isAuthenticated ? <WorkspacePage /> : <LoginScreen />;

  return (
    <div className="app-shell">
      <TitleBar />
      {isAuthenticated ? <ConnectionBanner /> : null}
      <main className={isAuthenticated ? 'app-stage' : 'login-stage'}>{stage}</main>
      {ExternalLinkDialog ? <ExternalLinkDialog /> : null}
      {AccountSwitchDialog ? <AccountSwitchDialog /> : null}
      <ToastStack />
    </div>
  );
}
