import { create } from 'zustand';
import { shellSlot, type AuthorPerson } from '../foundation/shell/features';
import type { ChannelMessage } from '../foundation/records';
import { useServerStore } from '../foundation/stores';

interface OpenAuthorMenu {
  serverId: string;
  userId: string;
  person: AuthorPerson;
  at: { x: number; y: number };
}

export const useAuthorMenuStore = create<{ open: OpenAuthorMenu | null; show(menu: OpenAuthorMenu): void; close(): void }>()((set) => ({
  open: null,
  show: (menu) => set({ open: menu }),
  close: () => set({ open: null }),
}));

/** Opens the author menu of a channel message of the active server, at the pointer. */
export function openAuthorMenu(message: ChannelMessage, x: number, y: number): void {
  const serverId = useServerStore.getState().activeServerId;
  if (!serverId) return;
  useAuthorMenuStore.getState().show({
    serverId,
    userId: message.authorId,
    person: { displayName: message.authorDisplayName, username: message.authorUsername ?? '', avatarUrl: message.authorAvatarUrl },
    at: { x, y },
  });
}

/** Draws the open author menu (the community feature fills it in). */
export function AuthorMenuHost() {
  const open = useAuthorMenuStore((s) => s.open);
  const Menu = shellSlot('authorMenu');
  if (!open || !Menu) return null;
  return <Menu key={`${open.userId}:${open.at.x}:${open.at.y}`} serverId={open.serverId} userId={open.userId} person={open.person} at={open.at} onClose={useAuthorMenuStore.getState().close} />;
}
