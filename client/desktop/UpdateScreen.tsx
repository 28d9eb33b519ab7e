// The full-window screen of the start-up update: what is happening, how far the download is,
// and in the error phase the retry (a found release cannot be skipped).
import { useLocale } from '../foundation/i18n';
import type { StartupUpdateState } from '../foundation/shell/features';

/** The bar's share in whole percent; null while the total is unknown. */
export function progressPercent(progress: number | null): number | null {
  return progress === null ? null : Math.round(progress * 100);
}

export function UpdateScreen({ state, onRetry }: { state: StartupUpdateState; onRetry: () => void }) {
  const { t } = useLocale();
  const percent = progressPercent(state.progress);
  let title: string;
  if (state.phase === 'checking') title = t('app.updater.prepareTitle');
  else if (state.phase === 'error') title = t('app.updater.errorTitle');
  else title = t('app.updater.installingTitle', { version: state.version ?? '' });
  let meta: string;
  if (state.phase === 'checking') meta = t('app.updater.metaChecking');
  else if (state.phase === 'error') meta = t('app.updater.metaError');
  else if (percent === null) meta = t('app.updater.metaPreparing');
  else meta = t('app.updater.metaProgress', { value: percent });

  return (
    <div className="startup-update-screen">
      <section className={`startup-update-card is-${state.phase}`} aria-live="polite">
        <div className="startup-update-logo" aria-hidden="true">
          <span className="desktop-titlebar-mark">
            <span className="desktop-titlebar-mark-core" />
            <span className="desktop-titlebar-mark-orbit desktop-titlebar-mark-orbit-a" />
            <span className="desktop-titlebar-mark-orbit desktop-titlebar-mark-orbit-b" />
          </span>
        </div>
        <h1>{title}</h1>
        <p>{state.detail}</p>
        <div className="startup-update-progress">
          <div
            className={`startup-update-progress-fill${percent === null ? ' is-indeterminate' : ''}`}
            style={percent === null ? undefined : { width: `${Math.max(8, percent)}%` }}
          />
        </div>
        <p className="startup-update-meta">{meta}</p>
        {state.phase === 'error' ? (
          <div className="startup-update-actions">
            <button type="button" className="primary-button-inline" onClick={onRetry}>
              {t('common.retry')}
            </button>
          </div>
        ) : null}
      </section>
    </div>
  );
}
