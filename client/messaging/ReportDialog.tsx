import { useState } from 'react';
import { useLocale } from '../foundation/i18n';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { reportMessage, type AnyMessage } from './messageActions';
import { REPORT_REASON_MAX } from './rowActionRules';

/** Reports a message with an optional reason; locked while the report is on its way. */
export function ReportDialog({ message, onClose }: { message: AnyMessage; onClose: () => void }) {
  const { t } = useLocale();
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);
  const send = async () => {
    if (sending) return;
    setSending(true);
    const done = await reportMessage(message, reason);
    setSending(false);
    if (done) onClose();
  };
  return (
    <Dialog labelledBy="report-dialog-title" onClose={() => !sending && onClose()} dismissible={!sending} className="report-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <span className="kicker">{t('chat.report.kicker')}</span>
        <h2 id="report-dialog-title" className="dialog-title">
          {t('chat.report.title')}
        </h2>
        <p className="dialog-body">{t('chat.report.body')}</p>
        <label className="field">
          <span className="field-label">{t('chat.report.reasonLabel')}</span>
          <textarea
            className="input report-reason"
            name="reportReason"
            maxLength={REPORT_REASON_MAX}
            value={reason}
            disabled={sending}
            placeholder={t('chat.report.placeholder')}
            onChange={(event) => setReason(event.target.value)}
            data-autofocus
          />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={sending}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button is-danger" disabled={sending}>
            {sending ? t('chat.report.submitting') : t('chat.report.submit')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
