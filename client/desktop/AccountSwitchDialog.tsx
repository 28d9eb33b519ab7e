import { useLocale } from '../foundation/i18n';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { accountLabel } from './accountSwitch';
import { useAccountSwitchStore } from './accountSwitchStore';

/** Asks before a sign-in link replaces the signed-in account, naming both. */
export function AccountSwitchDialog() {
  const { t } = useLocale();
  const pending = useAccountSwitchStore((s) => s.pending);
  if (!pending) return null;
  const current = accountLabel(pending.current);
  const next = accountLabel(pending.next);
  return (
    <Dialog label={t('app.handoff.switchTitle')} onClose={() => pending.answer(false)} className="confirm-dialog account-switch-dialog">
      <div className="dialog-form">
        <span className="kicker">{t('app.handoff.switchKicker')}</span>
        <h2 className="dialog-title">{t('app.handoff.switchTitle')}</h2>
        <p className="dialog-body">{t('app.handoff.switchBody', { current, next })}</p>
        <div className="account-switch-pair">
          <div className="account-switch-account">
            <Avatar name={pending.current.displayName || pending.current.username} size={36} />
            <div>
              <span className="field-label">{t('app.handoff.switchCurrent')}</span>
              <strong data-testid="switch-current">{current}</strong>
            </div>
          </div>
          <span className="account-switch-arrow" aria-hidden="true">
            →
          </span>
          <div className="account-switch-account">
            <Avatar name={pending.next.displayName || pending.next.username} size={36} />
            <div>
              <span className="field-label">{t('app.handoff.switchNext')}</span>
              <strong data-testid="switch-next">{next}</strong>
            </div>
          </div>
        </div>
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" data-autofocus onClick={() => pending.answer(false)}>
            {t('app.handoff.switchCancel')}
          </button>
          <button type="button" className="button is-danger" onClick={() => pending.answer(true)}>
            {t('app.handoff.switchConfirm', { next })}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
