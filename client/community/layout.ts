// The server's channel layout: one top level of categories and loose channels, and each
// category's own list, renumbered 0, 1, 2, ... after every move.
import type { Channel, ChannelCategory } from '../foundation/records';
import { byLayoutPosition } from '../foundation/stores/layout';

export type LayoutItem = { kind: 'channel' | 'category'; id: string };
export type DropTarget = { kind: 'top'; index: number } | { kind: 'category'; categoryId: string; index: number };
export interface Layout {
  categories: ChannelCategory[];
  channels: Channel[];
}

/** Position of a record created at the end of its list before it is moved into place. */
export const LAST_POSITION = Number.MAX_SAFE_INTEGER;

const clamp = (index: number, length: number) => Math.min(Math.max(index, 0), length);

/** The top-level sequence and each category's channel ids, in layout order. */
export function layoutOrder(categories: readonly ChannelCategory[], channels: readonly Channel[]) {
  const known = new Set(categories.map((category) => category.id));
  const top: LayoutItem[] = [
    ...categories.map((category) => ({ item: { kind: 'category' as const, id: category.id }, id: category.id, position: category.position })),
    ...channels
      .filter((channel) => !channel.categoryId || !known.has(channel.categoryId))
      .map((channel) => ({ item: { kind: 'channel' as const, id: channel.id }, id: channel.id, position: channel.position })),
  ]
    .sort(byLayoutPosition)
    .map((entry) => entry.item);
  const inside = new Map<string, string[]>(
    categories.map((category) => [
      category.id,
      channels.filter((channel) => channel.categoryId === category.id).sort(byLayoutPosition).map((channel) => channel.id),
    ]),
  );
  return { top, inside };
}

/** The layout after moving an item to a drop target; null when the move is impossible. */
export function moveLayoutItem(
  categories: readonly ChannelCategory[],
  channels: readonly Channel[],
  moved: LayoutItem,
  target: DropTarget,
): Layout | null {
  const cats = categories.map((category) => ({ ...category }));
  const chans = channels.map((channel) => ({ ...channel }));
  const { top, inside } = layoutOrder(cats, chans);

  // Take the item out, remembering where it was.
  let from: { index: number; categoryId: string | null } | null = null;
  const topIndex = top.findIndex((item) => item.kind === moved.kind && item.id === moved.id);
  if (topIndex >= 0) {
    top.splice(topIndex, 1);
    from = { index: topIndex, categoryId: null };
  } else if (moved.kind === 'channel') {
    for (const [categoryId, list] of inside) {
      const index = list.indexOf(moved.id);
      if (index < 0) continue;
      list.splice(index, 1);
      from = { index, categoryId };
      break;
    }
  }
  if (!from) return null;

  if (target.kind === 'top') {
    // Slot indexes count the item itself: correct for its removal first, then clamp, so the
    // last slot of its own list still puts it last.
    const shift = from.categoryId === null && from.index < target.index ? 1 : 0;
    top.splice(clamp(target.index - shift, top.length), 0, moved);
  } else {
    if (moved.kind === 'category') return null;
    const list = inside.get(target.categoryId);
    if (!list) return null;
    const shift = from.categoryId === target.categoryId && from.index < target.index ? 1 : 0;
    list.splice(clamp(target.index - shift, list.length), 0, moved.id);
  }

  const categoryById = new Map(cats.map((category) => [category.id, category]));
  const channelById = new Map(chans.map((channel) => [channel.id, channel]));
  top.forEach((item, position) => {
    if (item.kind === 'category') categoryById.get(item.id)!.position = position;
    else Object.assign(channelById.get(item.id)!, { position, categoryId: null });
  });
  for (const [categoryId, list] of inside)
    list.forEach((id, position) => Object.assign(channelById.get(id)!, { position, categoryId }));
  return { categories: cats, channels: chans };
}

/** Whether two layouts put everything in the same order (positions may differ by gaps). */
export function sameOrder(a: Layout, b: Layout): boolean {
  const key = (layout: Layout) => {
    const { top, inside } = layoutOrder(layout.categories, layout.channels);
    return JSON.stringify([top, [...inside].sort(([x], [y]) => (x < y ? -1 : 1))]);
  };
  return key(a) === key(b);
}
