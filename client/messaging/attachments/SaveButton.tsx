import { isInHost } from '../../foundation/host';
import { useLocale } from '../../foundation/i18n';
import { progressText, type TransferProgress } from './rules';

/** The save button of a file: its label says what it does here, and it cancels a running save. */
export function SaveButton({
  saving,
  busy,
  progress,
  onSave,
  onCancel,
}: {
  saving: boolean;
  busy: boolean;
  progress: TransferProgress | null;
  onSave: () => void;
  onCancel: () => void;
}) {
  const { t } = useLocale();
  if (saving && progress) {
    return (
      <span className="attachment-save-progress">
        <span className="transfer-bar" role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.loaded}>
          <span style={{ width: `${progress.total > 0 ? (100 * progress.loaded) / progress.total : 0}%` }} />
        </span>
        <span className="transfer-text">{progressText(progress)}</span>
        <button type="button" className="attachment-save-cancel" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </span>
    );
  }
  return (
    <button type="button" className="attachment-save" disabled={saving || busy} onClick={onSave}>
      {saving ? t('chat.savingFile') : t(isInHost() ? 'common.save' : 'common.download')}
    </button>
  );
}
