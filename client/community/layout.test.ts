import { describe, expect, it } from 'vitest';
import type { Channel, ChannelCategory } from '../foundation/records';
import { layoutOrder, moveLayoutItem, sameOrder, type DropTarget, type LayoutItem } from './layout';

const category = (id: string, position: number): ChannelCategory => ({ id, serverId: 's', name: id, position });
const channel = (id: string, categoryId: string | null, position: number): Channel => ({
  id,
  serverId: 's',
  name: id,
  type: 'text',
  topic: null,
  categoryId,
  position,
});

// Top level: loose1, A (a1 a2 a3), loose2, B (b1). Positions with gaps, as a service may leave them.
const categories = [category('A', 10), category('B', 30)];
const channels = [
  channel('loose1', null, 0),
  channel('a1', 'A', 0),
  channel('a2', 'A', 5),
  channel('a3', 'A', 9),
  channel('loose2', null, 20),
  channel('b1', 'B', 0),
];

const order = (result: ReturnType<typeof moveLayoutItem>) => {
  if (!result) return null;
  const { top, inside } = layoutOrder(result.categories, result.channels);
  return { top: top.map((item) => item.id), A: inside.get('A'), B: inside.get('B') };
};

const ch = (id: string): LayoutItem => ({ kind: 'channel', id });
const cat = (id: string): LayoutItem => ({ kind: 'category', id });
const top = (index: number): DropTarget => ({ kind: 'top', index });
const into = (categoryId: string, index: number): DropTarget => ({ kind: 'category', categoryId, index });

describe('moveLayoutItem', () => {
  it.each([
    ['within a category, down (own removal corrected)', ch('a1'), into('A', 2), ['loose1', 'A', 'loose2', 'B'], ['a2', 'a1', 'a3'], ['b1']],
    ['within a category, to the first slot', ch('a3'), into('A', 0), ['loose1', 'A', 'loose2', 'B'], ['a3', 'a1', 'a2'], ['b1']],
    ['within a category, past the last slot (clamped)', ch('a1'), into('A', 99), ['loose1', 'A', 'loose2', 'B'], ['a2', 'a3', 'a1'], ['b1']],
    ['across categories, first there', ch('a2'), into('B', 0), ['loose1', 'A', 'loose2', 'B'], ['a1', 'a3'], ['a2', 'b1']],
    ['from a category to the top level', ch('b1'), top(0), ['b1', 'loose1', 'A', 'loose2', 'B'], ['a1', 'a2', 'a3'], []],
    ['from the top level into a category', ch('loose2'), into('A', 1), ['loose1', 'A', 'B'], ['a1', 'loose2', 'a2', 'a3'], ['b1']],
    ['top-level item at 1 to the slot at 3', cat('A'), top(3), ['loose1', 'loose2', 'A', 'B'], ['a1', 'a2', 'a3'], ['b1']],
    ['top-level item at 1 to the first slot', cat('A'), top(0), ['A', 'loose1', 'loose2', 'B'], ['a1', 'a2', 'a3'], ['b1']],
    ['category to the last slot', cat('A'), top(4), ['loose1', 'loose2', 'B', 'A'], ['a1', 'a2', 'a3'], ['b1']],
    ['negative index clamps to the first slot', ch('loose2'), top(-5), ['loose2', 'loose1', 'A', 'B'], ['a1', 'a2', 'a3'], ['b1']],
  ] as const)('%s', (_, moved, target, expectedTop, expectedA, expectedB) => {
    expect(order(moveLayoutItem(categories, channels, moved, target))).toEqual({ top: expectedTop, A: expectedA, B: expectedB });
  });

  it.each([
    ['a category dropped inside a category', cat('B'), into('A', 0)],
    ['a channel that is gone (stale layout)', ch('deleted'), top(0)],
    ['a category that is gone (stale layout)', cat('deleted'), top(0)],
    ['a target category that is gone', ch('a1'), into('deleted', 0)],
  ] as const)('impossible: %s', (_, moved, target) => {
    expect(moveLayoutItem(categories, channels, moved, target)).toBeNull();
  });

  it('renumbers every list from 0 and returns every record without touching the input', () => {
    const before = JSON.stringify({ categories, channels });
    const result = moveLayoutItem(categories, channels, ch('a1'), into('B', 1))!;
    expect(JSON.stringify({ categories, channels })).toBe(before);
    expect(result.categories.map((c) => [c.id, c.position])).toEqual([['A', 1], ['B', 3]]);
    expect(Object.fromEntries(result.channels.map((c) => [c.id, [c.categoryId, c.position]]))).toEqual({
      loose1: [null, 0],
      a1: ['B', 1],
      a2: ['A', 0],
      a3: ['A', 1],
      loose2: [null, 2],
      b1: ['B', 0],
    });
  });

  it('a new channel created into the slot between the second and third channel lands third', () => {
    const created = channel('new', 'A', Number.MAX_SAFE_INTEGER);
    const result = moveLayoutItem(categories, [...channels, created], ch('new'), into('A', 2));
    expect(order(result)?.A).toEqual(['a1', 'a2', 'new', 'a3']);
  });

  it('tells a move that changes nothing apart from one that does', () => {
    const created = channel('new', 'A', Number.MAX_SAFE_INTEGER);
    const current = { categories, channels: [...channels, created] };
    expect(sameOrder(current, moveLayoutItem(categories, current.channels, ch('new'), into('A', 3))!)).toBe(true);
    expect(sameOrder(current, moveLayoutItem(categories, current.channels, ch('new'), into('A', 0))!)).toBe(false);
  });
});
