import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { UpdateRoleRequest } from '../foundation/api/types';
import { useLocale } from '../foundation/i18n';
import { canManageRole, canManageRoles, permissionOptions, sortRoles } from '../foundation/permissions/permissions';
import type { Member, Role } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import { usePointerDrag } from '../foundation/shell/ui/pointerDrag';
import { useServerStore } from '../foundation/stores/serverStore';
import { emptyList } from '../foundation/stores/shared';
import { createRole, deleteRole, reorderRoles, saveRole } from './moderationActions';
import { lockedRoleCount, reorderedRoleIds, ROLE_COLOR_PRESETS, ROLE_FALLBACK_COLOR, ROLE_NAME_MAX } from './moderationRules';

const draftOf = (role: Role): UpdateRoleRequest => ({
  name: role.name,
  colorHex: role.colorHex ?? null,
  permissions: [...(role.permissions ?? [])],
  displaySeparately: !!role.displaySeparately,
  mentionable: !!role.mentionable,
});

/** Roles tab of the server settings: the ordered role list and the editor of the selected role. */
export function RolesTab({ serverId }: { serverId: string }) {
  const { t, locale } = useLocale();
  const ownId = useCurrentUserId();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const actor = useServerStore((s) => (ownId ? (s.members[serverId] ?? emptyList<Member>()).find((m) => m.userId === ownId) ?? null : null));
  const sorted = useMemo(() => sortRoles(roles), [roles]);
  const listed = useMemo(() => sorted.filter((role) => !role.isSystemDefault), [sorted]);
  const everyone = sorted.find((role) => role.isSystemDefault) ?? null;
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = sorted.find((role) => role.id === selectedId) ?? sorted[0] ?? null;
  const [draft, setDraft] = useState<UpdateRoleRequest | null>(selected ? draftOf(selected) : null);
  const [busy, setBusy] = useState(false);

  const manages = (role: Role) => canManageRole(server, ownId, actor, role, roles);
  const locked = lockedRoleCount(listed, manages);
  const editable = !!selected && manages(selected);

  // The draft starts over when another role is selected or its record changed (saved here or elsewhere); a reload
  // that brings the same record back, as any server event does, keeps what is being typed.
  const shownRecord = useRef<string | null>(null);
  useEffect(() => {
    const next = selected ? draftOf(selected) : null;
    const record = selected ? JSON.stringify([selected.id, next]) : null;
    if (record === shownRecord.current) return;
    shownRecord.current = record;
    setDraft(next);
  }, [selected]);

  // Dragging a row onto a drop slot reorders; only slots below the locked rows exist.
  const { drag, press } = usePointerDrag<number, number>({
    bodyClass: 'is-role-dragging',
    targetAt: (element) => {
      const value = element?.closest<HTMLElement>('[data-slot]')?.dataset.slot;
      return value === undefined ? null : Number(value);
    },
    onDrop: (index, slot) => {
      const next = reorderedRoleIds(
        listed.map((role) => role.id),
        index,
        slot,
        locked,
      );
      if (!next) return;
      setBusy(true);
      void reorderRoles(serverId, next).finally(() => setBusy(false));
    },
  });
  const dragging = drag?.started ? drag : null;

  const slot = (index: number) =>
    dragging && index >= locked ? (
      <li key={`slot-${index}`} className={`role-drop-slot${dragging.target === index ? ' is-target' : ''}`} data-slot={index} />
    ) : null;

  const update = (fields: Partial<UpdateRoleRequest>) => setDraft((d) => (d ? { ...d, ...fields } : d));
  const create = async () => {
    setBusy(true);
    const role = await createRole(serverId);
    setBusy(false);
    if (role) setSelectedId(role.id);
  };
  const save = async () => {
    if (!selected || !draft) return;
    setBusy(true);
    await saveRole(serverId, selected.id, { ...draft, name: selected.isSystemDefault ? selected.name : draft.name.trim() });
    setBusy(false);
  };
  const remove = async () => {
    if (!selected) return;
    setBusy(true);
    await deleteRole(serverId, selected);
    setBusy(false);
  };

  const isEveryone = !!selected?.isSystemDefault;
  return (
    <div className="roles-tab">
      <aside className="roles-list-panel">
        <div className="roles-list-header">
          <h3>{t('serverSettings.roles.sidebarTitle')}</h3>
          <button
            type="button"
            className="button is-small"
            aria-label={t('serverSettings.roles.createAria')}
            title={t('serverSettings.roles.createAria')}
            disabled={busy || !canManageRoles(server, ownId, actor, roles)}
            onClick={() => void create()}
          >
            +
          </button>
        </div>
        <ul className="roles-list">
          {listed.map((role, index) => (
            <RoleRowSlot key={role.id} before={slot(index)}>
              <button
                type="button"
                className={`role-row${role.id === selected?.id ? ' is-selected' : ''}${dragging?.item === index ? ' is-dragging' : ''}${manages(role) ? ' is-draggable' : ''}`}
                data-role-id={role.id}
                onClick={() => setSelectedId(role.id)}
                onPointerDown={(event) => {
                  if (busy || !manages(role)) return;
                  press(index, event);
                }}
              >
                <span className="role-swatch" style={{ background: role.colorHex || ROLE_FALLBACK_COLOR }} />
                <span className="role-row-name">{role.name}</span>
              </button>
            </RoleRowSlot>
          ))}
          {slot(listed.length)}
          {everyone ? (
            <li>
              <button type="button" className={`role-row${everyone.id === selected?.id ? ' is-selected' : ''}`} onClick={() => setSelectedId(everyone.id)}>
                <span className="role-swatch" style={{ background: ROLE_FALLBACK_COLOR }} />
                <span className="role-row-name">{everyone.name}</span>
                <span className="chip">{t('serverSettings.roles.systemChip')}</span>
              </button>
            </li>
          ) : null}
        </ul>
        {listed.length === 0 ? <p className="roles-empty">{t('serverSettings.roles.empty')}</p> : null}
      </aside>
      {selected && draft ? (
        <section className="role-editor" aria-label={selected.name}>
          <div className="settings-card">
            <div className="settings-card-header">
              <div>
                <h3>{t('serverSettings.roles.identityTitle')}</h3>
                <p>{t('serverSettings.roles.identityBody')}</p>
              </div>
              <span className="chip">{isEveryone ? t('serverSettings.roles.defaultChip') : t('serverSettings.roles.customChip')}</span>
            </div>
            <label className="field">
              <span>{t('serverSettings.roles.nameLabel')}</span>
              <input
                value={draft.name}
                maxLength={ROLE_NAME_MAX}
                disabled={!editable || isEveryone || busy}
                onChange={(event) => update({ name: event.target.value.slice(0, ROLE_NAME_MAX) })}
              />
            </label>
            <div className="field">
              <span>{t('serverSettings.roles.colorLabel')}</span>
              <div className="role-colors">
                <input
                  type="color"
                  aria-label={t('serverSettings.roles.colorLabel')}
                  value={(draft.colorHex ?? ROLE_FALLBACK_COLOR).toLowerCase()}
                  disabled={!editable || busy}
                  onChange={(event) => update({ colorHex: event.target.value.toUpperCase() })}
                />
                {ROLE_COLOR_PRESETS.map((color) => (
                  <button
                    key={color}
                    type="button"
                    className={`role-color-preset${draft.colorHex === color ? ' is-active' : ''}`}
                    style={{ background: color }}
                    aria-label={color}
                    aria-pressed={draft.colorHex === color}
                    disabled={!editable || busy}
                    onClick={() => update({ colorHex: color })}
                  />
                ))}
                <button type="button" className="button is-ghost is-small" disabled={!editable || busy} onClick={() => update({ colorHex: null })}>
                  {t('serverSettings.roles.clearColor')}
                </button>
              </div>
            </div>
          </div>
          <div className="settings-card">
            <h3>{t('serverSettings.roles.settingsTitle')}</h3>
            <p>{t('serverSettings.roles.settingsBody')}</p>
            {(['displaySeparately', 'mentionable'] as const).map((flag) => (
              <label key={flag} className="role-check-row">
                <input
                  type="checkbox"
                  checked={!isEveryone && draft[flag]}
                  disabled={!editable || isEveryone || busy}
                  onChange={(event) => update({ [flag]: event.target.checked })}
                />
                <span>
                  <strong>{t(`serverSettings.roles.${flag}Title`)}</strong>
                  <small>{t(`serverSettings.roles.${flag}Body`)}</small>
                </span>
              </label>
            ))}
          </div>
          <div className="settings-card">
            <h3>{t('serverSettings.roles.permissionsTitle')}</h3>
            <p>{t('serverSettings.roles.permissionsBody')}</p>
            <div className="role-permissions">
              {permissionOptions(locale).map((option) => (
                <label key={option.value} className="role-check-row">
                  <input
                    type="checkbox"
                    checked={draft.permissions.includes(option.value)}
                    disabled={!editable || busy}
                    onChange={() =>
                      update({
                        permissions: draft.permissions.includes(option.value)
                          ? draft.permissions.filter((p) => p !== option.value)
                          : [...draft.permissions, option.value],
                      })
                    }
                  />
                  <span>
                    <strong>{option.label}</strong>
                    <small>{option.description}</small>
                  </span>
                </label>
              ))}
            </div>
          </div>
          <div className="role-editor-actions">
            {!isEveryone ? (
              <button type="button" className="button is-danger is-ghost" disabled={!editable || busy} onClick={() => void remove()}>
                {t('serverSettings.roles.delete')}
              </button>
            ) : null}
            <button type="button" className="button is-primary" disabled={!editable || busy || (!isEveryone && !draft.name.trim())} onClick={() => void save()}>
              {busy ? t('serverSettings.roles.saveBusy') : t('serverSettings.roles.save')}
            </button>
          </div>
        </section>
      ) : null}
    </div>
  );
}

function RoleRowSlot({ before, children }: { before: ReactNode; children: ReactNode }) {
  return (
    <>
      {before}
      <li>{children}</li>
    </>
  );
}
