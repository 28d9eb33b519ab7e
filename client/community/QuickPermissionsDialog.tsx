import { useEffect, useMemo, useState } from 'react';
import { describeError } from '../foundation/api';
import { useLocale } from '../foundation/i18n';
import { memberDisplayName, PERMISSIONS, permissionDescriptionKey, permissionLabelKey } from '../foundation/permissions/permissions';
import type { Channel, ChannelCategory, Member, Role } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { emptyList } from '../foundation/stores/shared';
import { useServerStore } from '../foundation/stores/serverStore';
import { loadOverwrites, saveOverwrites, type Surface } from './actions';
import { addTargetRule, pillState, quickEditorRules, quickRulesToSend, toggleInRow, type EditableRule } from './overwrites';

/** The sidebar's quick editor of one channel's or category's rules: allow and deny rows per target. */
export function QuickPermissionsDialog({ serverId, surface, onClose }: { serverId: string; surface: Surface; onClose: () => void }) {
  const { t } = useLocale();
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const members = useServerStore((s) => s.members[serverId] ?? emptyList<Member>());
  const name = useServerStore((s) =>
    surface.kind === 'channel'
      ? (s.channels[serverId] ?? emptyList<Channel>()).find((c) => c.id === surface.id)?.name
      : (s.categories[serverId] ?? emptyList<ChannelCategory>()).find((c) => c.id === surface.id)?.name,
  );
  const [rules, setRules] = useState<EditableRule[] | null>(null);
  const [role, setRole] = useState('');
  const [member, setMember] = useState('');
  const [saving, setSaving] = useState(false);
  const pickableRoles = useMemo(() => roles.filter((r) => !r.isSystemDefault), [roles]);

  useEffect(() => {
    let live = true;
    loadOverwrites(serverId, surface)
      .then((loaded) => live && setRules(quickEditorRules(loaded)))
      .catch((error: unknown) => {
        if (!live) return;
        toast.error(describeError(error, 'serverSettings.permissionsLoadFailed'));
        onClose();
      });
    return () => {
      live = false;
    };
    // One load per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const title = (rule: EditableRule) => {
    if (rule.targetType === 'Everyone') return '@everyone';
    if (rule.targetType === 'Role') return roles.find((r) => r.id === rule.targetRoleId)?.name ?? t('serverSettings.permissions.roleLabel');
    const found = members.find((m) => m.userId === rule.targetUserId);
    return found ? memberDisplayName(found) : t('serverSettings.permissions.memberLabel');
  };
  const subtitle = (rule: EditableRule) =>
    t(
      rule.targetType === 'Everyone'
        ? 'channelSidebar.permissions.baseAccess'
        : rule.targetType === 'Role'
          ? 'channelSidebar.permissions.roleRule'
          : 'channelSidebar.permissions.memberRule',
    );

  const save = async () => {
    if (!rules || saving) return;
    setSaving(true);
    try {
      await saveOverwrites(serverId, surface, quickRulesToSend(rules));
      toast.success(t('serverSettings.permissions.updateSuccess'));
      onClose();
    } catch (error) {
      setSaving(false);
      toast.error(describeError(error, 'serverSettings.permissionsUpdateFailed'));
    }
  };

  return (
    <Dialog label={t('common.permissions')} onClose={() => !saving && onClose()} className="quick-permissions-dialog" dismissible={!saving}>
      <div className="dialog-form">
        <span className="kicker">{t('common.permissions')}</span>
        <h2 className="dialog-title">{surface.kind === 'channel' ? `# ${name ?? ''}` : (name ?? '')}</h2>
        <p className="dialog-body">
          {t(surface.kind === 'channel' ? 'channelSidebar.modal.permissionsBodyChannel' : 'channelSidebar.modal.permissionsBodyCategory')}
        </p>
        {rules === null ? (
          <div className="dialog-detail">
            <strong>{t('channelSidebar.permissions.loadingTitle')}</strong>
            <span>{t('channelSidebar.permissions.loadingBody')}</span>
          </div>
        ) : (
          <>
            <div className="quick-adders">
              <span className="quick-adder">
                <select className="select" aria-label={t('channelSidebar.permissions.selectRole')} value={role} onChange={(event) => setRole(event.target.value)}>
                  <option value="">{t('channelSidebar.permissions.selectRole')}</option>
                  {pickableRoles.map((r) => (
                    <option key={r.id} value={r.id}>
                      {r.name}
                    </option>
                  ))}
                </select>
                <button type="button" className="button is-small" disabled={!role} onClick={() => setRules(addTargetRule(rules, { roleId: role }))}>
                  {t('channelSidebar.permissions.addRoleRule')}
                </button>
              </span>
              <span className="quick-adder">
                <select className="select" aria-label={t('channelSidebar.permissions.selectMember')} value={member} onChange={(event) => setMember(event.target.value)}>
                  <option value="">{t('channelSidebar.permissions.selectMember')}</option>
                  {members.map((m) => (
                    <option key={m.userId} value={m.userId}>
                      {m.displayName}
                    </option>
                  ))}
                </select>
                <button type="button" className="button is-small" disabled={!member} onClick={() => setRules(addTargetRule(rules, { userId: member }))}>
                  {t('channelSidebar.permissions.addMemberRule')}
                </button>
              </span>
            </div>
            <div className="quick-rules">
              {rules.map((rule) => (
                <section key={rule.key} className="quick-rule" data-rule={rule.key}>
                  <header className="quick-rule-head">
                    <span className="settings-row-text">
                      <strong>{title(rule)}</strong>
                      <span>{subtitle(rule)}</span>
                    </span>
                    {rule.targetType !== 'Everyone' ? (
                      <button type="button" className="button is-ghost is-small" onClick={() => setRules(rules.filter((r) => r.key !== rule.key))}>
                        {t('serverSettings.permissions.remove')}
                      </button>
                    ) : null}
                  </header>
                  {(['allow', 'deny'] as const).map((row) => (
                    <div key={row} className="quick-rule-row">
                      <span className="field-label">{t(`serverSettings.permissions.${row}`)}</span>
                      <span className="permission-pills">
                        {PERMISSIONS.map((permission) => (
                          <button
                            key={permission}
                            type="button"
                            className={`permission-pill${pillState(rule, permission) === row ? ` is-${row}` : ''}`}
                            aria-pressed={pillState(rule, permission) === row}
                            data-permission={permission}
                            title={t(permissionDescriptionKey(permission))}
                            onClick={() => setRules(rules.map((r) => (r.key === rule.key ? toggleInRow(r, permission, row) : r)))}
                          >
                            {t(permissionLabelKey(permission))}
                          </button>
                        ))}
                      </span>
                    </div>
                  ))}
                </section>
              ))}
            </div>
          </>
        )}
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={saving}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button is-primary" disabled={rules === null || saving} onClick={() => void save()}>
            {saving ? t('serverSettings.permissions.saveBusy') : t('serverSettings.permissions.save')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
