import { useState } from 'react';
import { describeError } from '../foundation/api';
import { useLocale } from '../foundation/i18n';
import type { Channel, ChannelCategory, ChannelType } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { emptyList } from '../foundation/stores/shared';
import { useServerStore } from '../foundation/stores/serverStore';
import { createStructureItem, deleteStructureItem, updateStructureItem, type Surface } from './actions';
import type { DropTarget } from './layout';

export type CreateKind = 'channel' | 'category';

export const TOPIC_MAX = 120;
const NAME_MAX = 100;

function useSurface(serverId: string, surface: Surface): Channel | ChannelCategory | null {
  return useServerStore((s) =>
    surface.kind === 'channel'
      ? ((s.channels[serverId] ?? emptyList<Channel>()).find((c) => c.id === surface.id) ?? null)
      : ((s.categories[serverId] ?? emptyList<ChannelCategory>()).find((c) => c.id === surface.id) ?? null),
  );
}

function TopicField({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const { t } = useLocale();
  return (
    <label className="field">
      <span className="field-label">{t('channelSidebar.modal.topicLabel')}</span>
      <input
        className="input"
        name="topic"
        value={value}
        placeholder={t('channelSidebar.modal.topicPlaceholder')}
        onChange={(event) => onChange(event.target.value.slice(0, TOPIC_MAX))}
      />
      <span className="field-hint">
        {value.trim().length}/{TOPIC_MAX}
      </span>
    </label>
  );
}

/** Creates a channel or a category at a chosen slot of the layout. */
export function CreateStructureDialog({
  serverId,
  what,
  target,
  onClose,
}: {
  serverId: string;
  what: CreateKind;
  target: DropTarget;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const categoryName = useServerStore((s) =>
    target.kind === 'category' ? ((s.categories[serverId] ?? []).find((c) => c.id === target.categoryId)?.name ?? null) : null,
  );
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const [type, setType] = useState<ChannelType>('text');
  const [busy, setBusy] = useState(false);
  const title = t(what === 'category' ? 'channelSidebar.modal.createCategoryTitle' : 'channelSidebar.modal.createChannelTitle');

  const submit = async () => {
    if (busy || !name.trim()) return;
    setBusy(true);
    try {
      const item = what === 'category' ? { kind: 'category' as const, name } : { kind: 'channel' as const, name, topic, type };
      const { reorderFailed } = await createStructureItem(serverId, item, target);
      if (reorderFailed) toast.error(t('channelSidebar.reorderFailed'));
      onClose();
    } catch (error) {
      setBusy(false);
      toast.error(describeError(error, what === 'category' ? 'channelSidebar.createCategoryFailed' : 'channelSidebar.createChannelFailed'));
    }
  };

  return (
    <Dialog label={title} onClose={() => !busy && onClose()} dismissible={!busy}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <span className="kicker">{t(what === 'category' ? 'channelSidebar.modal.categoryKicker' : 'channelSidebar.modal.channelKicker')}</span>
        <h2 className="dialog-title">{title}</h2>
        <p className="dialog-body">
          {what === 'category'
            ? t('channelSidebar.modal.createCategoryBody')
            : categoryName !== null
              ? t('channelSidebar.modal.createChannelInCategoryBody', { name: categoryName })
              : t('channelSidebar.modal.createChannelBody')}
        </p>
        <label className="field">
          <span className="field-label">{t('channelSidebar.modal.nameLabel')}</span>
          <input
            className="input"
            name="name"
            data-autofocus
            required
            maxLength={NAME_MAX}
            value={name}
            placeholder={t(what === 'category' ? 'channelSidebar.modal.categoryNamePlaceholder' : 'channelSidebar.modal.channelNamePlaceholder')}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        {what === 'channel' ? (
          <>
            <label className="field">
              <span className="field-label">{t('channelSidebar.modal.typeLabel')}</span>
              <select className="select" name="type" value={type} onChange={(event) => setType(event.target.value as ChannelType)}>
                <option value="text">{t('channelSidebar.modal.typeText')}</option>
                <option value="voice">{t('channelSidebar.modal.typeVoice')}</option>
              </select>
            </label>
            <TopicField value={topic} onChange={setTopic} />
          </>
        ) : null}
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button is-primary" disabled={busy || !name.trim()}>
            {busy ? t('common.processing') : title}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** Renames a channel or category; channels also get their topic. */
export function EditStructureDialog({ serverId, surface, onClose }: { serverId: string; surface: Surface; onClose: () => void }) {
  const { t } = useLocale();
  const record = useSurface(serverId, surface);
  const [name, setName] = useState(record?.name ?? '');
  const [topic, setTopic] = useState((record && 'topic' in record ? record.topic : null) ?? '');
  const [busy, setBusy] = useState(false);
  const channel = surface.kind === 'channel';

  const submit = async () => {
    if (busy || !name.trim()) return;
    setBusy(true);
    try {
      await updateStructureItem(serverId, surface, name, topic);
      onClose();
    } catch (error) {
      setBusy(false);
      toast.error(describeError(error, channel ? 'channelSidebar.updateChannelFailed' : 'channelSidebar.updateCategoryFailed'));
    }
  };

  return (
    <Dialog label={t('common.settings')} onClose={() => !busy && onClose()} dismissible={!busy}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
        onKeyDown={(event) => {
          // Enter submits for categories only; a channel's topic may want the key.
          if (event.key === 'Enter' && channel) event.preventDefault();
        }}
      >
        <span className="kicker">{t(channel ? 'channelSidebar.modal.channelKicker' : 'channelSidebar.modal.categoryKicker')}</span>
        <h2 className="dialog-title">{record?.name ?? ''}</h2>
        <p className="dialog-body">{t(channel ? 'channelSidebar.modal.editBodyChannel' : 'channelSidebar.modal.editBodyCategory')}</p>
        <label className="field">
          <span className="field-label">{t('channelSidebar.modal.nameLabel')}</span>
          <input className="input" name="name" data-autofocus required maxLength={NAME_MAX} value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        {channel ? <TopicField value={topic} onChange={setTopic} /> : null}
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button is-primary" disabled={busy || !name.trim()}>
            {busy ? t('common.processing') : t('common.save')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** Confirms deleting a channel or category (its channels stay, at the top level). */
export function DeleteStructureDialog({ serverId, surface, onClose }: { serverId: string; surface: Surface; onClose: () => void }) {
  const { t } = useLocale();
  const record = useSurface(serverId, surface);
  const [busy, setBusy] = useState(false);
  const channel = surface.kind === 'channel';

  const confirm = async () => {
    setBusy(true);
    try {
      await deleteStructureItem(serverId, surface);
      onClose();
    } catch (error) {
      setBusy(false);
      toast.error(describeError(error, channel ? 'channelSidebar.deleteChannelFailed' : 'channelSidebar.deleteCategoryFailed'));
    }
  };

  return (
    <Dialog label={t('channelSidebar.modal.deleteTitle')} onClose={() => !busy && onClose()} className="confirm-dialog" dismissible={!busy}>
      <div className="dialog-form">
        <h2 className="dialog-title">{t('channelSidebar.modal.deleteTitle')}</h2>
        <div className="dialog-detail">
          <strong>{record?.name ?? ''}</strong>
          <span>{t(channel ? 'channelSidebar.modal.deleteBodyChannel' : 'channelSidebar.modal.deleteBodyCategory')}</span>
        </div>
        <p className="dialog-body">{t('channelSidebar.modal.noUndo')}</p>
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button is-danger" data-autofocus disabled={busy} onClick={() => void confirm()}>
            {busy ? t('common.processing') : t('common.delete')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
