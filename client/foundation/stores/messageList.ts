// An immutable message list whose updates cost the same at any length: items live in small
// leaves, leaves in branches of at most FAN, and the list holds its branches. A change copies
// one leaf, one branch and the short branch row (a hundred thousand items make 25 branches),
// and an id → place map finds a message without scanning. Each change returns a new list; a
// list once handed out never changes, so React can compare lists by identity.

/** Items per leaf. */
export const CHUNK = 64;
/** Leaves per branch. */
export const FAN = 64;
/** A place is stored as leaf number × SLOT + offset in the leaf; wider than any leaf. */
const SLOT = 4 * CHUNK;

interface Leaf<M> {
  /** Stable number of this leaf within its lineage; ascending along the list. */
  readonly seq: number;
  readonly items: readonly M[];
}

interface Branch<M> {
  readonly leaves: readonly Leaf<M>[];
  /** Items in all its leaves. */
  readonly length: number;
}

/**
 * The list's branches with the number of each one's first leaf beside them, so finding a
 * leaf reads one small array of numbers instead of a branch and a leaf per search step.
 */
interface Row<M> {
  readonly branches: readonly Branch<M>[];
  readonly firsts: readonly number[];
}

/**
 * The id → place map is shared by a list and the lists derived from it. Only the newest
 * list of a lineage (its head) may use and change it; any other list rebuilds its own.
 * The offset it keeps is where the item was put: removals before it in its leaf move it down
 * and late arrivals up, so a lookup starts there, searches outwards and stores what it found.
 */
interface Lineage {
  head: unknown;
  readonly placeOf: Map<string, number>;
  nextSeq: number;
  firstSeq: number;
}

interface Place {
  branch: number;
  leaf: number;
  offset: number;
}

function leavesOf<M extends { id: string }>(items: readonly M[], firstSeq: number, lineage: Lineage): Leaf<M>[] {
  const leaves: Leaf<M>[] = [];
  for (let start = 0, seq = firstSeq; start < items.length; start += CHUNK, seq += 1) {
    const part = items.slice(start, start + CHUNK);
    part.forEach((item, offset) => lineage.placeOf.set(item.id, seq * SLOT + offset));
    leaves.push({ seq, items: part });
  }
  return leaves;
}

function branchOf<M>(leaves: readonly Leaf<M>[]): Branch<M> {
  let length = 0;
  for (const leaf of leaves) length += leaf.items.length;
  return { leaves, length };
}

/** Leaves grouped into full branches counted from the end, so only the first may have room. */
function branchesOf<M>(leaves: readonly Leaf<M>[]): Branch<M>[] {
  const branches: Branch<M>[] = [];
  for (let end = leaves.length; end > 0; end -= FAN) branches.push(branchOf(leaves.slice(Math.max(0, end - FAN), end)));
  return branches.reverse();
}

function rowOf<M>(branches: readonly Branch<M>[]): Row<M> {
  return { branches, firsts: branches.map((branch) => branch.leaves[0].seq) };
}

/** A copy of `row` with the entry at `index` replaced, or removed when `value` is undefined. */
function replaced<T>(row: readonly T[], index: number, value: T | undefined): T[] {
  const copy = row.slice();
  if (value === undefined) copy.splice(index, 1);
  else copy[index] = value;
  return copy;
}

export class MessageList<M extends { id: string }> implements Iterable<M> {
  private flat: readonly M[] | undefined;

  private readonly branches: readonly Branch<M>[];
  private readonly firsts: readonly number[];

  private constructor(
    row: Row<M>,
    readonly length: number,
    private readonly lineage: Lineage | null,
  ) {
    this.branches = row.branches;
    this.firsts = row.firsts;
    if (lineage) lineage.head = this;
  }

  private static readonly EMPTY = new MessageList<never>({ branches: [], firsts: [] }, 0, null);

  /** The one shared empty list, so selectors falling back to "empty" stay stable. */
  static empty<M extends { id: string }>(): MessageList<M> {
    return MessageList.EMPTY as unknown as MessageList<M>;
  }

  static from<M extends { id: string }>(items: readonly M[]): MessageList<M> {
    if (items.length === 0) return MessageList.empty();
    const lineage: Lineage = { head: null, placeOf: new Map(), nextSeq: 0, firstSeq: 0 };
    const leaves = leavesOf(items, 0, lineage);
    lineage.nextSeq = leaves.length;
    return new MessageList(rowOf(branchesOf(leaves)), items.length, lineage);
  }

  /** This list's lineage when it may use it; otherwise a rebuilt copy that owns a fresh one. */
  private owned(): { list: MessageList<M>; lineage: Lineage } {
    const list = this.lineage && this.lineage.head === this ? this : MessageList.from(this.toArray());
    return { list, lineage: list.lineage as Lineage };
  }

  private locate(id: string): Place | null {
    const lineage = this.lineage;
    const stored = lineage?.placeOf.get(id);
    if (!lineage || stored === undefined) return null;
    const seq = Math.floor(stored / SLOT);
    // The last branch whose first leaf is not after the wanted one.
    const firsts = this.firsts;
    let lo = 0;
    let hi = firsts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (firsts[mid] <= seq) lo = mid;
      else hi = mid - 1;
    }
    const leaves = this.branches[lo].leaves;
    // Leaf numbers run on without gaps until a whole leaf is removed: try that place first.
    const guess = seq - firsts[lo];
    let first = guess >= 0 && guess < leaves.length && leaves[guess].seq === seq ? guess : 0;
    let last = first === guess ? guess : leaves.length - 1;
    while (first <= last) {
      const mid = (first + last) >> 1;
      const at = leaves[mid].seq;
      if (at === seq) {
        // Comparing ids means reading each item from memory: on a long history that is what
        // an edit costs, so the stored offset is tried first and kept exact once corrected.
        const items = leaves[mid].items;
        const from = Math.min(stored - seq * SLOT, items.length - 1);
        let offset = -1;
        for (let k = from; k >= 0 && offset < 0; k -= 1) if (items[k].id === id) offset = k;
        for (let k = from + 1; k < items.length && offset < 0; k += 1) if (items[k].id === id) offset = k;
        if (offset < 0) return null;
        if (offset !== stored - seq * SLOT) lineage.placeOf.set(id, seq * SLOT + offset);
        return { branch: lo, leaf: mid, offset };
      }
      if (at < seq) first = mid + 1;
      else last = mid - 1;
    }
    return null;
  }

  /** The branch row with the leaf at `place` replaced by `leaf`, or removed when undefined. */
  private withLeaf(place: Place, leaf: Leaf<M> | undefined, delta: number): Row<M> {
    const b = place.branch;
    const branch = this.branches[b];
    if (!leaf && branch.leaves.length === 1) return { branches: replaced(this.branches, b, undefined), firsts: replaced(this.firsts, b, undefined) };
    const next = { leaves: replaced(branch.leaves, place.leaf, leaf), length: branch.length + delta };
    const first = next.leaves[0].seq;
    return { branches: replaced(this.branches, b, next), firsts: first === this.firsts[b] ? this.firsts : replaced(this.firsts, b, first) };
  }

  has(id: string): boolean {
    return this.get(id) !== undefined;
  }

  get(id: string): M | undefined {
    if (this.length === 0) return undefined;
    if (this.lineage?.head !== this) return this.toArray().find((item) => item.id === id);
    const place = this.locate(id);
    return place ? this.branches[place.branch].leaves[place.leaf].items[place.offset] : undefined;
  }

  /** The list with `item` at the end, or null when an item with its id is already listed. */
  append(item: M): MessageList<M> | null {
    if (this.length === 0) return MessageList.from([item]);
    const { list, lineage } = this.owned();
    if (list.locate(item.id)) return null;
    const b = list.branches.length - 1;
    const branch = list.branches[b];
    const l = branch.leaves.length - 1;
    const last = branch.leaves[l];
    let row: Row<M>;
    let seq = last.seq;
    let offset = last.items.length;
    if (last.items.length < CHUNK) {
      row = list.withLeaf({ branch: b, leaf: l, offset: 0 }, { seq, items: [...last.items, item] }, 1);
    } else {
      seq = lineage.nextSeq;
      offset = 0;
      lineage.nextSeq += 1;
      const leaf = { seq, items: [item] };
      row =
        branch.leaves.length < FAN
          ? { branches: replaced(list.branches, b, { leaves: [...branch.leaves, leaf], length: branch.length + 1 }), firsts: list.firsts }
          : { branches: [...list.branches, { leaves: [leaf], length: 1 }], firsts: [...list.firsts, seq] };
    }
    lineage.placeOf.set(item.id, seq * SLOT + offset);
    return new MessageList(row, list.length + 1, lineage);
  }

  /**
   * The list with `item` at `index` (0 puts it first, the length last), or null when an item
   * with its id is already listed. It joins the leaf it falls into; a leaf grown to twice the
   * usual size is the rare case that rebuilds the list.
   */
  insertAt(index: number, item: M): MessageList<M> | null {
    const at = Math.max(0, Math.min(index, this.length));
    if (at === this.length) return this.append(item);
    const { list, lineage } = this.owned();
    if (list.locate(item.id)) return null;
    let start = 0;
    let b = 0;
    while (at >= start + list.branches[b].length) start += list.branches[b++].length;
    const leaves = list.branches[b].leaves;
    let l = 0;
    while (at >= start + leaves[l].items.length) start += leaves[l++].items.length;
    const leaf = leaves[l];
    const offset = at - start;
    const items = [...leaf.items.slice(0, offset), item, ...leaf.items.slice(offset)];
    if (items.length > 2 * CHUNK) {
      const all = list.toArray();
      return MessageList.from([...all.slice(0, at), item, ...all.slice(at)]);
    }
    // The items after it moved up by one; their stored offsets are corrected as they are found.
    lineage.placeOf.set(item.id, leaf.seq * SLOT + offset);
    return new MessageList(list.withLeaf({ branch: b, leaf: l, offset }, { seq: leaf.seq, items }, 1), list.length + 1, lineage);
  }

  /** The index of the last item `fn` accepts, searched from the end; -1 when none. */
  lastIndexWhere(fn: (item: M) => boolean): number {
    let end = this.length;
    for (let b = this.branches.length - 1; b >= 0; b -= 1) {
      const leaves = this.branches[b].leaves;
      for (let l = leaves.length - 1; l >= 0; l -= 1) {
        const items = leaves[l].items;
        end -= items.length;
        for (let k = items.length - 1; k >= 0; k -= 1) if (fn(items[k])) return end + k;
      }
    }
    return -1;
  }

  /** The list with the item of `id` replaced by `fn(item)`, or null when it is not listed or fn kept it. */
  update(id: string, fn: (item: M) => M): MessageList<M> | null {
    if (this.length === 0) return null;
    const { list, lineage } = this.owned();
    const place = list.locate(id);
    if (!place) return null;
    const leaf = list.branches[place.branch].leaves[place.leaf];
    const next = fn(leaf.items[place.offset]);
    if (next === leaf.items[place.offset]) return null;
    const row = list.withLeaf(place, { seq: leaf.seq, items: replaced(leaf.items, place.offset, next) }, 0);
    return new MessageList(row, list.length, lineage);
  }

  /** The list without the item of `id`, or null when it is not listed. */
  remove(id: string): MessageList<M> | null {
    if (this.length === 0) return null;
    const { list, lineage } = this.owned();
    const place = list.locate(id);
    if (!place) return null;
    if (list.length === 1) return MessageList.empty();
    const leaf = list.branches[place.branch].leaves[place.leaf];
    const rest = leaf.items.length === 1 ? undefined : { seq: leaf.seq, items: replaced(leaf.items, place.offset, undefined) };
    const row = list.withLeaf(place, rest, -1);
    lineage.placeOf.delete(id);
    return new MessageList(row, list.length - 1, lineage);
  }

  /** The list with the items it does not hold yet placed before it, in their order. */
  prepend(older: readonly M[]): MessageList<M> {
    if (this.length === 0) return MessageList.from(older);
    const { list, lineage } = this.owned();
    const fresh = older.filter((item) => !list.locate(item.id));
    if (fresh.length === 0) return this;
    lineage.firstSeq -= Math.ceil(fresh.length / CHUNK);
    const leaves = leavesOf(fresh, lineage.firstSeq, lineage);
    // New leaves fill the first branch's room before new branches open, so a history paged
    // back page by page keeps its branches full and the branch row short.
    const first = list.branches[0];
    const into = Math.min(FAN - first.leaves.length, leaves.length);
    const joined = branchOf([...leaves.slice(leaves.length - into), ...first.leaves]);
    const branches = [...branchesOf(leaves.slice(0, leaves.length - into)), joined, ...list.branches.slice(1)];
    return new MessageList(rowOf(branches), list.length + fresh.length, lineage);
  }

  /** The list with fn applied to every item; the same list when fn kept every item. */
  mapItems(fn: (item: M) => M): MessageList<M> {
    let changed = false;
    const items = this.toArray().map((item) => {
      const next = fn(item);
      if (next !== item) changed = true;
      return next;
    });
    return changed ? MessageList.from(items) : this;
  }

  at(index: number): M | undefined {
    const i = index < 0 ? this.length + index : index;
    if (i < 0 || i >= this.length) return undefined;
    if (this.flat) return this.flat[i];
    // Walk from the nearer end: the newest items are the ones asked for most.
    if (i < this.length / 2) {
      let start = 0;
      for (const branch of this.branches) {
        if (i < start + branch.length) {
          for (const leaf of branch.leaves) {
            if (i < start + leaf.items.length) return leaf.items[i - start];
            start += leaf.items.length;
          }
        }
        start += branch.length;
      }
    } else {
      let end = this.length;
      for (let b = this.branches.length - 1; b >= 0; b -= 1) {
        const branch = this.branches[b];
        if (i >= end - branch.length) {
          for (let l = branch.leaves.length - 1; l >= 0; l -= 1) {
            const items = branch.leaves[l].items;
            if (i >= end - items.length) return items[i - (end - items.length)];
            end -= items.length;
          }
        }
        end -= branch.length;
      }
    }
    return undefined;
  }

  /** Every item as one array, built once per list. */
  toArray(): readonly M[] {
    if (!this.flat) {
      const out: M[] = [];
      for (const branch of this.branches) for (const leaf of branch.leaves) for (const item of leaf.items) out.push(item);
      this.flat = out;
    }
    return this.flat;
  }

  [Symbol.iterator](): Iterator<M> {
    return this.toArray()[Symbol.iterator]();
  }

  map<T>(fn: (item: M, index: number) => T): T[] {
    return this.toArray().map(fn);
  }

  filter(fn: (item: M, index: number) => boolean): M[] {
    return this.toArray().filter(fn);
  }

  some(fn: (item: M, index: number) => boolean): boolean {
    return this.toArray().some(fn);
  }

  find(fn: (item: M, index: number) => boolean): M | undefined {
    return this.toArray().find(fn);
  }

  findIndex(fn: (item: M, index: number) => boolean): number {
    return this.toArray().findIndex(fn);
  }
}
