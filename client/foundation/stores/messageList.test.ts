import { describe, expect, it } from 'vitest';
import { CHUNK, MessageList } from './messageList';

interface Item {
  id: string;
  v: number;
}

type Op =
  | { kind: 'append'; id: string }
  | { kind: 'update'; id: string }
  | { kind: 'remove'; id: string }
  | { kind: 'prepend'; ids: string[] };

// The plain-array rules the list must match: append skips a listed id, update and remove
// by id, prepend keeps only ids not yet listed.
function applyModel(model: Item[], op: Op, version: number): Item[] {
  switch (op.kind) {
    case 'append':
      return model.some((m) => m.id === op.id) ? model : [...model, { id: op.id, v: version }];
    case 'update':
      return model.map((m) => (m.id === op.id ? { id: m.id, v: version } : m));
    case 'remove':
      return model.filter((m) => m.id !== op.id);
    case 'prepend': {
      const fresh = op.ids.filter((id) => !model.some((m) => m.id === id)).map((id) => ({ id, v: version }));
      return [...fresh, ...model];
    }
  }
}

function applyList(list: MessageList<Item>, op: Op, version: number): MessageList<Item> {
  switch (op.kind) {
    case 'append':
      return list.append({ id: op.id, v: version }) ?? list;
    case 'update':
      return list.update(op.id, (m) => ({ id: m.id, v: version })) ?? list;
    case 'remove':
      return list.remove(op.id) ?? list;
    case 'prepend':
      return list.prepend(op.ids.map((id) => ({ id, v: version })));
  }
}

function expectSame(list: MessageList<Item>, model: Item[]) {
  expect(list.length).toBe(model.length);
  expect(list.toArray()).toEqual(model);
  // Positional and id reads without the flat array.
  const fresh = MessageList.from(model);
  for (const i of [0, 1, model.length >> 1, model.length - 2, model.length - 1, -1, model.length]) {
    expect(fresh.at(i)).toEqual(model.at(i));
  }
  for (const m of model.slice(0, 3).concat(model.slice(-3))) expect(list.get(m.id)).toEqual(m);
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `m${from + i}`);

// A small seeded generator, so a failing sequence can be replayed.
function random(seed: number) {
  let x = seed;
  return (n: number) => {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    return x % n;
  };
}

function randomOps(seed: number, count: number): Op[] {
  const next = random(seed);
  const ops: Op[] = [];
  let top = 0;
  let bottom = 0;
  for (let i = 0; i < count; i += 1) {
    const pick = next(10);
    const known = `m${bottom + next(top - bottom + 1)}`;
    if (pick < 5) ops.push({ kind: 'append', id: next(8) === 0 ? known : `m${++top}` });
    else if (pick < 7) ops.push({ kind: 'update', id: known });
    else if (pick < 9) ops.push({ kind: 'remove', id: known });
    else {
      const size = 1 + next(CHUNK + 40);
      ops.push({ kind: 'prepend', ids: [...range(bottom - size, bottom - 1), known] });
      bottom -= size;
    }
  }
  return ops;
}

describe('MessageList', () => {
  it.each([
    { name: 'appends across chunk ends, with a repeat', ops: [...range(1, 3 * CHUNK + 5).map((id) => ({ kind: 'append', id }) as Op), { kind: 'append', id: 'm7' } as Op] },
    {
      name: 'removes a whole chunk, then appends behind it',
      ops: [
        ...range(1, 2 * CHUNK + 2).map((id) => ({ kind: 'append', id }) as Op),
        ...range(CHUNK + 1, 2 * CHUNK).map((id) => ({ kind: 'remove', id }) as Op),
        { kind: 'append', id: 'm9999' } as Op,
      ],
    },
    {
      name: 'prepends pages of older items, then edits and removes inside them',
      ops: [
        { kind: 'append', id: 'm3000' },
        { kind: 'prepend', ids: range(2000, 3000) },
        { kind: 'prepend', ids: range(1000, 2100) },
        { kind: 'update', id: 'm1500' },
        { kind: 'remove', id: 'm1000' },
        { kind: 'update', id: 'gone' },
        { kind: 'remove', id: 'gone' },
      ] as Op[],
    },
    { name: 'removes the last item and starts again', ops: [{ kind: 'append', id: 'a' }, { kind: 'remove', id: 'a' }, { kind: 'append', id: 'a' }] as Op[] },
    { name: 'a random run of 2,000 operations', ops: randomOps(7, 2000) },
    { name: 'another random run of 2,000 operations', ops: randomOps(99, 2000) },
  ])('$name: matches a plain array after every step', ({ ops }) => {
    let model: Item[] = [];
    let list = MessageList.empty<Item>();
    ops.forEach((op, version) => {
      model = applyModel(model, op, version);
      list = applyList(list, op, version);
      expect(list.length).toBe(model.length);
    });
    expectSame(list, model);
  });

  it('never changes a list it handed out, and branching from an older list stays correct', () => {
    const ops = randomOps(3, 600);
    const lists: MessageList<Item>[] = [];
    const models: Item[][] = [];
    let list = MessageList.empty<Item>();
    let model: Item[] = [];
    ops.forEach((op, version) => {
      list = applyList(list, op, version);
      model = applyModel(model, op, version);
      lists.push(list);
      models.push(model);
    });
    lists.forEach((old, i) => expect(old.toArray()).toEqual(models[i]));

    // Derive again from a list in the middle: it must not see what its successors did.
    const middle = 300;
    const branchOps = randomOps(11, 300);
    let branch = lists[middle];
    let branchModel = models[middle];
    branchOps.forEach((op, version) => {
      branch = applyList(branch, op, 10_000 + version);
      branchModel = applyModel(branchModel, op, 10_000 + version);
    });
    expectSame(branch, branchModel);
    expect(lists[lists.length - 1].toArray()).toEqual(models[models.length - 1]);
    expectSame(lists[lists.length - 1].append({ id: 'after-branch', v: 0 })!, [...models[models.length - 1], { id: 'after-branch', v: 0 }]);
  });

  it('returns null or itself when nothing changes', () => {
    const list = MessageList.from(range(1, 100).map((id) => ({ id, v: 0 })));
    expect(list.append({ id: 'm50', v: 1 })).toBeNull();
    expect(list.update('m50', (m) => m)).toBeNull();
    expect(list.update('nope', (m) => ({ ...m, v: 2 }))).toBeNull();
    expect(list.remove('nope')).toBeNull();
    expect(list.prepend(range(1, 10).map((id) => ({ id, v: 3 })))).toBe(list);
    expect(list.mapItems((m) => m)).toBe(list);
    expect(MessageList.from([])).toBe(MessageList.empty());
  });
});
