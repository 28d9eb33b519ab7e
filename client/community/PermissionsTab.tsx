import { useEffect, useMemo, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import type { OverwriteTargetType } from '../foundation/api/types';
import { compareText, useLocale } from '../foundation/i18n';
import {
  hasServerPermission,
  PERMISSION_GROUPS,
  permissionDescriptionKey,
  permissionGroupBodyKey,
  permissionGroupTitleKey,
  permissionLabelKey,
  sortRoles,
} from '../foundation/permissions/permissions';
import type { Channel, ChannelCategory, Member, Role } from '../foundation/records';
import { useAuthStore } from '../foundation/session';
import { toast } from '../foundation/shell/toastStore';
import { emptyList } from '../foundation/stores/shared';
import { useServerStore } from '../foundation/stores/serverStore';
import { loadOverwrites, saveOverwrites, type Surface } from './actions';
import { layoutOrder } from './layout';
import { cyclePill, pillState, retarget, tabRulesToSend } from './overwrites';
import type { PermissionOverwriteInput } from '../foundation/api/types';

const TARGET_TYPES: OverwriteTargetType[] = ['Everyone', 'Role', 'Member'];

/** Channels for the picker: by category id (loose ones first), then position, then name. */
export function channelPickerOrder(channels: readonly Channel[]): Channel[] {
  return [...channels].sort(
    (a, b) =>
      (a.categoryId === null ? -1 : 0) - (b.categoryId === null ? -1 : 0) ||
      compareText(a.categoryId ?? '', b.categoryId ?? '') ||
      a.position - b.position ||
      compareText(a.name, b.name),
  );
}

/** Categories in layout order. */
function categoryPickerOrder(categories: readonly ChannelCategory[], channels: readonly Channel[]): ChannelCategory[] {
  const byId = new Map(categories.map((category) => [category.id, category]));
  return layoutOrder(categories, channels)
    .top.filter((item) => item.kind === 'category')
    .map((item) => byId.get(item.id)!);
}

/** The settings tab's editor of a category's or channel's rules for everyone, a role or a member. */
export function PermissionsTab({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const categories = useServerStore((s) => s.categories[serverId] ?? emptyList<ChannelCategory>());
  const channels = useServerStore((s) => s.channels[serverId] ?? emptyList<Channel>());
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const members = useServerStore((s) => s.members[serverId] ?? emptyList<Member>());
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const canEdit = hasServerPermission(server, 'EditChannels', userId) || hasServerPermission(server, 'ManageRoles', userId);
  const [kind, setKind] = useState<Surface['kind']>('category');
  const [selected, setSelected] = useState<string | null>(null);
  const [rules, setRules] = useState<PermissionOverwriteInput[]>([]);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const loadId = useRef(0);

  const resources = useMemo(
    () =>
      kind === 'category'
        ? categoryPickerOrder(categories, channels).map((c) => ({ id: c.id, label: c.name, name: c.name }))
        : channelPickerOrder(channels).map((c) => ({ id: c.id, label: `${c.type === 'voice' ? '🎙' : '#'} ${c.name}`, name: c.name })),
    [kind, categories, channels],
  );
  const pickableRoles = useMemo(() => sortRoles(roles.filter((role) => !role.isSystemDefault)), [roles]);
  const pickableMembers = useMemo(() => [...members].sort((a, b) => compareText(a.displayName, b.displayName)), [members]);

  // The selection follows the list: the first entry whenever the current one is gone.
  useEffect(() => {
    if (!resources.some((item) => item.id === selected)) setSelected(resources[0]?.id ?? null);
  }, [resources, selected]);

  useEffect(() => {
    const id = ++loadId.current;
    setRules([]);
    if (!selected) return;
    setLoading(true);
    loadOverwrites(serverId, { kind, id: selected })
      .then((loaded) => {
        if (id === loadId.current) setRules(loaded.map(({ id: _id, ...rule }) => rule));
      })
      .catch((error: unknown) => {
        if (id === loadId.current) toast.error(describeError(error, 'serverSettings.permissionsLoadFailed'));
      })
      .finally(() => {
        if (id === loadId.current) setLoading(false);
      });
  }, [serverId, kind, selected]);

  const current = resources.find((item) => item.id === selected) ?? null;
  const update = (index: number, next: PermissionOverwriteInput) =>
    setRules((list) => list.map((rule, at) => (at === index ? next : rule)));

  const save = async () => {
    if (!selected || saving) return;
    setSaving(true);
    try {
      await saveOverwrites(serverId, { kind, id: selected }, tabRulesToSend(rules));
      toast.success(t('serverSettings.permissions.updateSuccess'));
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.permissionsUpdateFailed'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="permissions-tab">
      <section className="settings-card">
        <div className="settings-row-text">
          <strong>{t('serverSettings.permissions.resourceTitle')}</strong>
          <span>{t('serverSettings.permissions.resourceBody')}</span>
        </div>
        <div className="permissions-surface-row">
          <div className="segmented" role="tablist">
            {(['category', 'channel'] as const).map((option) => (
              <button
                key={option}
                type="button"
                role="tab"
                aria-selected={kind === option}
                className={`segmented-item${kind === option ? ' is-active' : ''}`}
                onClick={() => setKind(option)}
              >
                {t(option === 'category' ? 'serverSettings.permissions.categoriesTab' : 'serverSettings.permissions.channelsTab')}
              </button>
            ))}
          </div>
          <select
            className="select"
            aria-label={t(kind === 'category' ? 'serverSettings.permissions.selectCategory' : 'serverSettings.permissions.selectChannel')}
            value={selected ?? ''}
            disabled={resources.length === 0}
            onChange={(event) => setSelected(event.target.value)}
          >
            {resources.length === 0 ? <option value="">{t('serverSettings.permissions.noResource')}</option> : null}
            {resources.map((item) => (
              <option key={item.id} value={item.id}>
                {item.label}
              </option>
            ))}
          </select>
        </div>
      </section>

      <section className="settings-card">
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>{t('serverSettings.permissions.editorTitle')}</strong>
            <span>{t('serverSettings.permissions.editorBody')}</span>
            <span className="permissions-surface">
              {current
                ? t(kind === 'category' ? 'serverSettings.permissions.resourceCategory' : 'serverSettings.permissions.resourceChannel', {
                    name: current.name,
                  })
                : t('serverSettings.permissions.resourceNone')}
            </span>
          </div>
          <span className="permissions-editor-actions">
            <button
              type="button"
              className="button"
              disabled={!canEdit || loading || !selected}
              onClick={() =>
                setRules((list) => [
                  ...list,
                  {
                    targetType: 'Role',
                    targetRoleId: pickableRoles[0]?.id ?? null,
                    targetUserId: null,
                    allowPermissions: [],
                    denyPermissions: [],
                  },
                ])
              }
            >
              {t('serverSettings.permissions.newRule')}
            </button>
            <button type="button" className="button is-primary" disabled={!canEdit || loading || !selected || saving} onClick={() => void save()}>
              {t(saving ? 'serverSettings.permissions.saveBusy' : 'serverSettings.permissions.save')}
            </button>
          </span>
        </div>
        {!loading && rules.length === 0 ? <p className="muted-text">{t('serverSettings.permissions.empty')}</p> : null}
        {rules.map((rule, index) => (
          <div key={index} className="permission-rule" data-target-type={rule.targetType}>
            <div className="permission-rule-target">
              <label className="field">
                <span className="field-label">{t('serverSettings.permissions.targetType')}</span>
                <select
                  className="select"
                  value={rule.targetType}
                  onChange={(event) =>
                    update(index, retarget(rule, event.target.value as OverwriteTargetType, pickableRoles[0]?.id ?? null, pickableMembers[0]?.userId ?? null))
                  }
                >
                  {TARGET_TYPES.map((type) => (
                    <option key={type} value={type}>
                      {t(`serverSettings.permissions.targetType${type}`)}
                    </option>
                  ))}
                </select>
              </label>
              {rule.targetType === 'Role' ? (
                <select
                  className="select"
                  aria-label={t('serverSettings.permissions.targetTypeRole')}
                  value={rule.targetRoleId ?? ''}
                  disabled={pickableRoles.length === 0}
                  onChange={(event) => update(index, { ...rule, targetRoleId: event.target.value })}
                >
                  {pickableRoles.length === 0 ? <option value="">{t('serverSettings.permissions.noRole')}</option> : null}
                  {pickableRoles.map((role) => (
                    <option key={role.id} value={role.id}>
                      {role.name}
                    </option>
                  ))}
                </select>
              ) : null}
              {rule.targetType === 'Member' ? (
                <select
                  className="select"
                  aria-label={t('serverSettings.permissions.targetTypeMember')}
                  value={rule.targetUserId ?? ''}
                  disabled={pickableMembers.length === 0}
                  onChange={(event) => update(index, { ...rule, targetUserId: event.target.value })}
                >
                  {pickableMembers.length === 0 ? <option value="">{t('serverSettings.permissions.noMember')}</option> : null}
                  {pickableMembers.map((member) => (
                    <option key={member.userId} value={member.userId}>
                      {member.displayName} @{member.username}
                    </option>
                  ))}
                </select>
              ) : null}
              <button type="button" className="button is-ghost is-small" onClick={() => setRules((list) => list.filter((_, at) => at !== index))}>
                {t('serverSettings.permissions.remove')}
              </button>
            </div>
            {PERMISSION_GROUPS.map(({ group, permissions }) => (
              <div key={group} className="permission-group">
                <div className="permission-group-text">
                  <strong>{t(permissionGroupTitleKey(group))}</strong>
                  <span>{t(permissionGroupBodyKey(group))}</span>
                </div>
                <div className="permission-pills">
                  {permissions.map((permission) => {
                    const state = pillState(rule, permission);
                    return (
                      <button
                        key={permission}
                        type="button"
                        className={`permission-pill is-${state}`}
                        title={t(permissionDescriptionKey(permission))}
                        data-permission={permission}
                        disabled={!canEdit}
                        onClick={() => update(index, cyclePill(rule, permission))}
                      >
                        <span>{t(permissionLabelKey(permission))}</span>
                        <span className="permission-pill-state">
                          {state === 'allow'
                            ? t('serverSettings.permissions.allowState')
                            : state === 'deny'
                              ? t('serverSettings.permissions.denyState')
                              : '+'}
                        </span>
                      </button>
                    );
                  })}
                </div>
              </div>
            ))}
          </div>
        ))}
        {loading ? <p className="muted-text">{t('serverSettings.permissions.loading')}</p> : null}
      </section>
    </div>
  );
}
