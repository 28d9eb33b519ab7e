import { useEffect, useState } from 'react';
import { useLocale } from '../foundation/i18n';
import { memberDisplayName } from '../foundation/permissions/permissions';
import type { Member } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { useServerStore } from '../foundation/stores/serverStore';
import { applyTimeout, banMember, kickMember, type ReloadScope } from './moderationActions';
import { localDateTimeValue, TIMEOUT_PRESETS, timeoutRequest, type TimeoutPreset } from './moderationRules';

export type ModerationDialogKind = 'kick' | 'timeout' | 'ban';

export interface ModerationDialogProps {
  kind: ModerationDialogKind;
  serverId: string;
  member: Member;
  /** Name used in the texts (the author menu passes its own label). */
  label?: string;
  scope: ReloadScope;
  onClose: () => void;
  /** After a successful action (the dialog is closed too). */
  onDone?: () => void;
}

/** Kick, time out or ban one member; shared by the member list and the message author menu. */
export function ModerationDialog({ kind, serverId, member, label, scope, onClose, onDone }: ModerationDialogProps) {
  const { t } = useLocale();
  const [busy, setBusy] = useState(false);
  const [preset, setPreset] = useState<TimeoutPreset>('60');
  const [customEnd, setCustomEnd] = useState('');
  const [reason, setReason] = useState('');
  const name = label ?? memberDisplayName(member);
  const stillThere = useServerStore((s) => (s.members[serverId] ?? s.memberDirectory[serverId] ?? []).some((m) => m.userId === member.userId));

  // The dialog goes with its member, unless a request is on its way.
  useEffect(() => {
    if (!stillThere && !busy) onClose();
  }, [stillThere, busy, onClose]);

  const target = { serverId, userId: member.userId, name };
  const submit = async () => {
    let run: () => Promise<boolean>;
    if (kind === 'timeout') {
      const body = timeoutRequest(preset, customEnd, reason);
      if (!body) {
        toast.error(t('moderation.dialog.timeoutInvalid'));
        return;
      }
      run = () => applyTimeout(target, body, scope);
    } else if (kind === 'ban') {
      run = () => banMember(target, reason, scope);
    } else {
      run = () => kickMember(target, scope);
    }
    setBusy(true);
    const ok = await run();
    setBusy(false);
    if (ok) {
      onClose();
      onDone?.();
    }
  };

  const titleKey = { kick: 'moderation.dialog.kickTitle', timeout: 'moderation.dialog.timeoutTitle', ban: 'moderation.dialog.banTitle' }[kind];
  const bodyKey = { kick: 'moderation.dialog.kickBody', timeout: 'moderation.dialog.timeoutBody', ban: 'moderation.dialog.banBody' }[kind];
  const confirm = {
    kick: busy ? t('moderation.dialog.kickBusy') : t('moderation.menu.kick'),
    timeout: busy ? t('moderation.dialog.timeoutBusy') : t('moderation.menu.timeoutApply'),
    ban: busy ? t('moderation.dialog.banBusy') : t('moderation.menu.ban'),
  }[kind];

  return (
    <Dialog labelledBy="moderation-dialog-title" onClose={() => !busy && onClose()} dismissible={!busy} className="moderation-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <p className="modal-kicker">{t('moderation.dialog.kicker')}</p>
        <h2 id="moderation-dialog-title">{t(titleKey)}</h2>
        <div className="moderation-dialog-target">
          <strong>{name}</strong>
          <span>@{member.username}</span>
        </div>
        <p className="modal-body">{t(bodyKey)}</p>
        {kind === 'timeout' ? (
          <>
            <div className="timeout-presets" role="group" aria-label={t('moderation.dialog.timeoutTitle')}>
              {TIMEOUT_PRESETS.map((item) => (
                <button
                  key={item.value}
                  type="button"
                  className={`button is-small${preset === item.value ? ' is-active' : ' is-ghost'}`}
                  aria-pressed={preset === item.value}
                  disabled={busy}
                  onClick={() => {
                    setPreset(item.value);
                    if (item.value === 'custom' && !customEnd) setCustomEnd(localDateTimeValue(new Date(Date.now() + 60 * 60_000)));
                  }}
                >
                  {t(`moderation.timeoutPreset.${item.key}`)}
                </button>
              ))}
            </div>
            {preset === 'custom' ? (
              <label className="field">
                <span>{t('moderation.dialog.timeoutCustomEnd')}</span>
                <input type="datetime-local" value={customEnd} disabled={busy} onChange={(event) => setCustomEnd(event.target.value)} />
              </label>
            ) : null}
          </>
        ) : null}
        {kind !== 'kick' ? (
          <label className="field">
            <span>{t(kind === 'ban' ? 'moderation.dialog.banReason' : 'moderation.dialog.reason')}</span>
            <textarea
              rows={3}
              value={reason}
              disabled={busy}
              placeholder={t(kind === 'ban' ? 'moderation.dialog.banReasonPlaceholder' : 'moderation.dialog.timeoutReasonPlaceholder')}
              onChange={(event) => setReason(event.target.value)}
            />
          </label>
        ) : null}
        <div className="modal-actions">
          <button type="button" className="button is-ghost" disabled={busy} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className={`button${kind === 'timeout' ? '' : ' is-danger'}`} disabled={busy} data-autofocus>
            {confirm}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
