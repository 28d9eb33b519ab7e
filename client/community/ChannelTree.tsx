import './serverSettings.css';
import { useMemo, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useLocale } from '../foundation/i18n';
import { hasServerPermission } from '../foundation/permissions/permissions';
import type { Channel, ChannelCategory } from '../foundation/records';
import { useAuthStore } from '../foundation/session';
import { ChannelRow, channelLayout } from '../foundation/shell/ChannelSidebar';
import { selectChannel } from '../foundation/shell/selection';
import { toast } from '../foundation/shell/toastStore';
import { Icon } from '../foundation/shell/ui/Icon';
import { Menu, type MenuItem } from '../foundation/shell/ui/Menu';
import { usePointerDrag } from '../foundation/shell/ui/pointerDrag';
import { emptyList } from '../foundation/stores/shared';
import { useServerStore } from '../foundation/stores/serverStore';
import { moveStructureItem, type Surface } from './actions';
import type { DropTarget, LayoutItem } from './layout';
import { QuickPermissionsDialog } from './QuickPermissionsDialog';
import { DragPreview } from './DragPreview';
import { useVoiceMemberDrag } from './voiceMemberDrag';
import { CreateStructureDialog, DeleteStructureDialog, EditStructureDialog, type CreateKind } from './StructureDialogs';

type Dialog =
  | { kind: 'create'; what: CreateKind; target: DropTarget }
  | { kind: 'edit' | 'delete' | 'permissions'; surface: Surface }
  | null;
type OpenMenu = { x: number; y: number; items: MenuItem[]; margin: { right: number; bottom: number } } | null;

const targetKey = (target: DropTarget) => (target.kind === 'top' ? `top:${target.index}` : `cat:${target.categoryId}:${target.index}`);

function parseTarget(value: string | undefined): DropTarget | null {
  if (!value) return null;
  const [kind, a, b] = value.split(':');
  if (kind === 'top') return { kind: 'top', index: Number(a) };
  if (kind === 'cat' && a) return { kind: 'category', categoryId: a, index: Number(b) };
  return null;
}

/** A thin drop line between rows; marked while it is the drag's target. */
function DropSlot({ target, active }: { target: DropTarget; active: boolean }) {
  return <li className={`channel-drop-slot${active ? ' is-active' : ''}`} data-drop={targetKey(target)} aria-hidden="true" />;
}

/** The channel tree with the toolbar, menus, dialogs and drag and drop of the structure. */
export function ChannelTree({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const categories = useServerStore((s) => s.categories[serverId] ?? emptyList<ChannelCategory>());
  const channels = useServerStore((s) => s.channels[serverId] ?? emptyList<Channel>());
  const activeChannelId = useServerStore((s) => s.activeChannelId);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const layout = useMemo(() => channelLayout(categories, channels), [categories, channels]);
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [reordering, setReordering] = useState(false);

  const can = {
    create: hasServerPermission(server, 'CreateChannels', userId),
    edit: hasServerPermission(server, 'EditChannels', userId),
    remove: hasServerPermission(server, 'DeleteChannels', userId),
    reorder: hasServerPermission(server, 'ManageChannelOrder', userId),
  };

  const structureDrag = usePointerDrag<LayoutItem, { target: DropTarget; key: string }>({
    bodyClass: 'is-channel-dragging',
    targetAt: (element, item) => {
      const hit = element?.closest<HTMLElement>('[data-drop]');
      const target = parseTarget(hit?.dataset.drop);
      // A category only goes to the top level.
      if (!target || (item.kind === 'category' && target.kind === 'category')) return null;
      return { target, key: hit!.dataset.drop! };
    },
    onDrop: (item, { target }) => {
      setReordering(true);
      void moveStructureItem(serverId, item, target).then((saved) => {
        setReordering(false);
        if (!saved) toast.error(t('channelSidebar.reorderFailed'));
      });
    },
  });
  const drag = structureDrag.drag;
  const voiceDrag = useVoiceMemberDrag(serverId);

  const press = (item: LayoutItem) => (event: ReactPointerEvent) => {
    if (event.button !== 0 || !can.reorder || reordering || voiceDrag.drag) return;
    setMenu(null);
    structureDrag.press(item, event);
  };

  const openItemMenu = (event: ReactMouseEvent, surface: Surface, category: ChannelCategory | null) => {
    const shown = surface.kind === 'category' ? can.create || can.edit || can.remove : can.edit || can.remove;
    if (!shown) return;
    event.preventDefault();
    event.stopPropagation();
    const items: MenuItem[] = [];
    if (category && can.create) {
      const end = channels.filter((channel) => channel.categoryId === category.id).length;
      items.push({
        key: 'create',
        label: t('channelSidebar.serverMenu.createChannel'),
        onSelect: () => setDialog({ kind: 'create', what: 'channel', target: { kind: 'category', categoryId: category.id, index: end } }),
      });
    }
    items.push(
      { key: 'settings', label: t('common.settings'), disabled: !can.edit, separatorBefore: items.length > 0, onSelect: () => setDialog({ kind: 'edit', surface }) },
      { key: 'permissions', label: t('common.permissions'), disabled: !can.edit, onSelect: () => setDialog({ kind: 'permissions', surface }) },
    );
    if (can.remove) items.push({ key: 'delete', label: t('common.delete'), danger: true, onSelect: () => setDialog({ kind: 'delete', surface }) });
    setMenu({ x: event.clientX, y: event.clientY, items, margin: { right: 196, bottom: 96 } });
  };

  const openSlotMenu = (event: ReactMouseEvent, target: DropTarget) => {
    if (!can.create) return;
    event.preventDefault();
    setMenu({
      x: event.clientX,
      y: event.clientY,
      margin: { right: 220, bottom: 72 },
      items: [{ key: 'create', label: t('channelSidebar.serverMenu.createChannel'), onSelect: () => setDialog({ kind: 'create', what: 'channel', target }) }],
    });
  };

  const onTreeContextMenu = (event: ReactMouseEvent<HTMLUListElement>) => {
    const slot = (event.target as HTMLElement).closest<HTMLElement>('.channel-drop-slot');
    if (slot) return openSlotMenu(event, parseTarget(slot.dataset.drop)!);
    if (event.target === event.currentTarget) openSlotMenu(event, { kind: 'top', index: layout.length });
  };

  const onSelect = (channel: Channel) => {
    if (structureDrag.clickSuppressed() || voiceDrag.clickSuppressed()) return;
    selectChannel(channel);
  };

  const toggle = (id: string) => {
    if (structureDrag.clickSuppressed()) return;
    setCollapsed((current) => ({ ...current, [id]: !current[id] }));
  };

  const active = (target: DropTarget) => drag?.started === true && drag.target?.key === targetKey(target);
  const dragged = drag?.started ? drag.item : null;
  const previewOf = (item: LayoutItem) => {
    if (item.kind === 'category') {
      return { mark: '≡', name: categories.find((c) => c.id === item.id)?.name ?? '', label: t('channelSidebar.preview.moveCategory') };
    }
    const channel = channels.find((c) => c.id === item.id);
    const voice = channel?.type === 'voice';
    return {
      mark: voice ? '◉' : '#',
      name: channel?.name ?? '',
      label: t(voice ? 'channelSidebar.preview.moveVoiceChannel' : 'channelSidebar.preview.moveTextChannel'),
    };
  };

  const channelRow = (channel: Channel, target: DropTarget) => (
    <ChannelRow
      key={channel.id}
      channel={channel}
      active={channel.id === activeChannelId}
      onSelect={onSelect}
      buttonProps={{
        onPointerDown: press({ kind: 'channel', id: channel.id }),
        onContextMenu: (event) => openItemMenu(event, { kind: 'channel', id: channel.id }, null),
        'data-drop': targetKey(target),
        'data-dragging': dragged?.id === channel.id ? 'true' : undefined,
        ...voiceDrag.channelMarks(channel),
      }}
      memberDrag={voiceDrag.handle}
    />
  );

  let topIndex = 0;
  return (
    <>
      <div className="channel-sidebar-toolbar">
        <span className="kicker">{t('channelSidebar.toolbar.channels')}</span>
        {can.create ? (
          <span className="channel-toolbar-actions">
            {(
              [
                ['channel', '#', 'channelSidebar.toolbar.addChannel'],
                ['category', '≡', 'channelSidebar.toolbar.addCategory'],
              ] as const
            ).map(([what, mark, label]) => (
              <button
                key={what}
                type="button"
                className="icon-button is-small"
                title={t(label)}
                aria-label={t(label)}
                onClick={() => setDialog({ kind: 'create', what, target: { kind: 'top', index: layout.length } })}
              >
                {mark}
              </button>
            ))}
          </span>
        ) : null}
      </div>
      <ul className={`channel-tree${drag?.started ? ' is-dragging' : ''}`} onContextMenu={onTreeContextMenu} onScroll={() => setMenu(null)}>
        <DropSlot target={{ kind: 'top', index: 0 }} active={active({ kind: 'top', index: 0 })} />
        {layout.map((entry) => {
          const index = topIndex++;
          const after: DropTarget = { kind: 'top', index: index + 1 };
          if (entry.kind === 'channel') {
            return [channelRow(entry.channel, { kind: 'top', index }), <DropSlot key={`slot:${entry.channel.id}`} target={after} active={active(after)} />];
          }
          const { category } = entry;
          const end: DropTarget = { kind: 'category', categoryId: category.id, index: entry.channels.length };
          const isCollapsed = !!collapsed[category.id];
          return [
            <li
              key={category.id}
              className={`channel-category${isCollapsed ? ' is-collapsed' : ''}${dragged?.id === category.id ? ' is-dragging' : ''}${active(end) ? ' is-drop-inside' : ''}`}
              data-category={category.name}
            >
              <button
                type="button"
                className="channel-category-row"
                aria-expanded={!isCollapsed}
                data-drop={dragged?.kind === 'category' ? targetKey({ kind: 'top', index }) : targetKey(end)}
                onPointerDown={press({ kind: 'category', id: category.id })}
                onContextMenu={(event) => openItemMenu(event, { kind: 'category', id: category.id }, category)}
                onClick={() => toggle(category.id)}
              >
                <Icon name="chevron-down" size={12} className="channel-category-chevron" />
                <span className="channel-category-name">{category.name}</span>
              </button>
              {isCollapsed ? null : (
                <ul className="channel-category-children" data-drop={targetKey(end)}>
                  <DropSlot target={{ kind: 'category', categoryId: category.id, index: 0 }} active={active({ kind: 'category', categoryId: category.id, index: 0 })} />
                  {entry.channels.map((channel, at) => {
                    const next: DropTarget = { kind: 'category', categoryId: category.id, index: at + 1 };
                    return [
                      channelRow(channel, { kind: 'category', categoryId: category.id, index: at }),
                      <DropSlot key={`slot:${channel.id}`} target={next} active={active(next)} />,
                    ];
                  })}
                </ul>
              )}
            </li>,
            <DropSlot key={`slot:${category.id}`} target={after} active={active(after)} />,
          ];
        })}
      </ul>
      {drag?.started ? <DragPreview at={drag} {...previewOf(drag.item)} /> : null}
      {voiceDrag.preview}
      {menu ? <Menu label={t('channelSidebar.toolbar.channels')} items={menu.items} at={{ x: menu.x, y: menu.y }} margin={menu.margin} onClose={() => setMenu(null)} /> : null}
      {dialog?.kind === 'create' ? (
        <CreateStructureDialog serverId={serverId} what={dialog.what} target={dialog.target} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === 'edit' ? <EditStructureDialog serverId={serverId} surface={dialog.surface} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === 'delete' ? <DeleteStructureDialog serverId={serverId} surface={dialog.surface} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === 'permissions' ? <QuickPermissionsDialog serverId={serverId} surface={dialog.surface} onClose={() => setDialog(null)} /> : null}
    </>
  );
}
