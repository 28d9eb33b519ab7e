import './MemberPicker.css';
// Picks friends for a new group or for adding people; ids come back in the order they were picked.
import { useMemo, useState } from 'react';
import { compareText, useLocale } from '../foundation/i18n';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { Dialog } from '../foundation/shell/ui/Dialog';
import type { DirectContact } from '../foundation/shell/workspaceStore';

export interface MemberPickerProps {
  title: string;
  description: string;
  confirmLabel: string;
  people: readonly DirectContact[];
  initialName: string;
  onSubmit: (userIds: string[], name: string) => Promise<void>;
  onClose: () => void;
}

export function MemberPicker({ title, description, confirmLabel, people, initialName, onSubmit, onClose }: MemberPickerProps) {
  const { t, locale } = useLocale();
  const [name, setName] = useState(initialName);
  const [picked, setPicked] = useState<string[]>([]);
  const [submitting, setSubmitting] = useState(false);
  const sorted = useMemo(() => [...people].sort((a, b) => compareText(a.displayName, b.displayName, locale)), [people, locale]);
  const toggle = (id: string) => setPicked((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));
  const submit = async () => {
    if (picked.length === 0 || submitting) return;
    setSubmitting(true);
    try {
      await onSubmit(picked, name.trim());
    } finally {
      setSubmitting(false);
    }
  };
  return (
    <Dialog label={title} onClose={() => (submitting ? undefined : onClose())} dismissible={!submitting} className="member-picker">
      <span className="kicker">{t('social.groupPicker.kicker')}</span>
      <h2 className="dialog-title">{title}</h2>
      <p className="dialog-body">{description}</p>
      <label className="field">
        <span className="field-label">
          {t('social.groupPicker.nameTitle')} <span className="field-hint">{t('social.groupPicker.optionalKicker')}</span>
        </span>
        <input
          className="input"
          name="groupName"
          maxLength={64}
          value={name}
          placeholder={t('social.groupPicker.namePlaceholder')}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <div className="member-picker-head">
        <strong>{t('social.groupPicker.peopleTitle')}</strong>
        <span className="chip">{t('social.groupPicker.selectedCount', { count: picked.length })}</span>
      </div>
      {sorted.length === 0 ? (
        <p className="friends-hint">{t('social.groupPicker.empty')}</p>
      ) : (
        <ul className="member-picker-list">
          {sorted.map((person) => (
            <li key={person.userId}>
              <label className="member-picker-row">
                <Avatar name={person.displayName} imageUrl={person.avatarUrl} size={32} />
                <span className="person-text">
                  <strong className="person-name">{person.displayName}</strong>
                  <span className="person-username">
                    @{person.username} · {person.sharedServerLabel}
                  </span>
                </span>
                <input type="checkbox" checked={picked.includes(person.userId)} onChange={() => toggle(person.userId)} aria-label={person.displayName} />
              </label>
            </li>
          ))}
        </ul>
      )}
      <div className="dialog-actions">
        <button type="button" className="button is-ghost" disabled={submitting} onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button type="button" className="button is-primary" disabled={picked.length === 0 || submitting} onClick={() => void submit()}>
          {submitting ? t('social.groupPicker.saving') : confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
