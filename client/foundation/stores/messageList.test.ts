import { describe, expect, it } from 'vitest';
import { CHUNK, FAN, MessageList } from './messageList';

interface Item {
  id: string;
  v: number;
}

type Op =
  | { kind: 'append'; id: string }
  | { kind: 'update'; id: string }
  | { kind: 'remove'; id: string }
  | { kind: 'prepend'; ids: string[] }
  | { kind: 'insert'; at: number; id: string };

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
    case 'insert':
      return model.some((m) => m.id === op.id) ? model : [...model.slice(0, op.at), { id: op.id, v: version }, ...model.slice(op.at)];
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
    case 'insert':
      return list.insertAt(op.at, { id: op.id, v: version }) ?? list;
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
    {
      name: 'removes a whole branch, then edits, removes and appends behind it',
      ops: [
        ...range(1, 3 * CHUNK * FAN).map((id) => ({ kind: 'append', id }) as Op),
        ...range(CHUNK * FAN + 1, 2 * CHUNK * FAN).map((id) => ({ kind: 'remove', id }) as Op),
        ...[1, CHUNK * FAN, 2 * CHUNK * FAN + 1, 2 * CHUNK * FAN + CHUNK + 1, 3 * CHUNK * FAN].map((n) => ({ kind: 'update', id: `m${n}` }) as Op),
        { kind: 'remove', id: `m${2 * CHUNK * FAN + 2}` } as Op,
        { kind: 'append', id: 'last' },
      ] as Op[],
    },
    {
      name: 'late arrivals into one leaf, past the size that rebuilds it, then edits and removals around them',
      ops: [
        ...range(1, 2 * CHUNK).map((id) => ({ kind: 'append', id }) as Op),
        ...range(5001, 5000 + 2 * CHUNK + 3).map((id) => ({ kind: 'insert', at: CHUNK + 5, id }) as Op),
        { kind: 'update', id: `m${CHUNK + 20}` },
        { kind: 'remove', id: 'm5003' },
        { kind: 'update', id: 'm5004' },
        { kind: 'insert', at: 0, id: 'm5' },
        { kind: 'insert', at: 0, id: 'first' },
      ] as Op[],
    },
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

describe('MessageList at leaf and branch boundaries', () => {
  const BRANCH = CHUNK * FAN;
  const sizes = [0, 1, CHUNK, CHUNK + 1, BRANCH, BRANCH + 1, 3 * BRANCH + CHUNK / 2];
  const items = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `m${i}`, v: 0 }));
  const builds: Record<string, (all: Item[]) => MessageList<Item>> = {
    'built at once': (all) => MessageList.from(all),
    // As a timeline grows: the newest page, then older pages of 50 put before it.
    'paged back': (all) => {
      let list = MessageList.from(all.slice(-50));
      for (let end = all.length - 50; end > 0; end -= 50) list = list.prepend(all.slice(Math.max(0, end - 50), end));
      return list;
    },
  };
  const where = { first: () => 0, middle: (n: number) => n >> 1, last: (n: number) => n - 1 };
  type Change = 'insert' | 'replace' | 'remove';
  const cases = sizes.flatMap((size) =>
    Object.keys(builds).flatMap((build) =>
      (['insert', 'replace', 'remove'] as Change[]).flatMap((change) =>
        (Object.keys(where) as (keyof typeof where)[]).map((position) => ({ size, build, change, position })),
      ),
    ),
  );

  it.each(cases)('$change at $position of $size items ($build)', ({ size, build, change, position }) => {
    const before = items(size);
    const list = builds[build](before);
    const at = change === 'insert' && position === 'last' ? size : where[position](size);
    const target = before[at]?.id ?? 'none';
    let next: MessageList<Item> | null;
    let model: Item[];
    if (change === 'insert') {
      next = list.insertAt(at, { id: 'new', v: 1 });
      model = [...before.slice(0, at), { id: 'new', v: 1 }, ...before.slice(at)];
    } else if (change === 'replace') {
      next = list.update(target, (m) => ({ ...m, v: 1 }));
      model = before.map((m) => (m.id === target ? { ...m, v: 1 } : m));
    } else {
      next = list.remove(target);
      model = before.filter((m) => m.id !== target);
    }
    if (size === 0 && change !== 'insert') {
      expect(next).toBeNull();
      return;
    }
    expect(next).not.toBeNull();
    const result = next as MessageList<Item>;
    // Positional and id reads walk the leaves before any flat array exists.
    const probes = [0, 1, CHUNK - 1, CHUNK, BRANCH - 1, BRANCH, model.length >> 1, model.length - 2, model.length - 1, -1, model.length];
    for (const i of probes) expect(result.at(i)).toEqual(model.at(i));
    for (const i of probes.slice(0, -2)) if (model[i]) expect(result.get(model[i].id)).toEqual(model[i]);
    expect(result.length).toBe(model.length);
    expect(result.toArray()).toEqual(model);
    if (change === 'remove') expect(result.has(target)).toBe(false);
    // The list it came from is unchanged, and still answers by id.
    expect(list.length).toBe(size);
    expect(list.toArray()).toEqual(before);
    if (size > 0) expect(list.get(before[at === size ? size - 1 : at].id)).toEqual(before[at === size ? size - 1 : at]);
  });

  it.each(sizes)('finds the last item a test accepts, from the end, in %i items', (size) => {
    const list = builds['paged back'](items(size));
    for (const k of [-1, 0, CHUNK - 1, CHUNK, BRANCH, size - 2, size - 1]) {
      const expected = k >= 0 && k < size ? k : k >= size && size > 0 ? size - 1 : -1;
      expect(list.lastIndexWhere((m) => Number(m.id.slice(1)) <= k)).toBe(expected);
    }
  });
});
