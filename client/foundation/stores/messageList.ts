// An immutable message list whose updates cost the same at any length: items live in small
// chunks, so a change copies one chunk and the chunk index instead of the whole history,
// and an id → chunk map finds a message without scanning. Each change returns a new list;
// a list once handed out never changes, so React can compare lists by identity.

// About the square root of the longest histories kept (100k): a change copies one chunk and the chunk index.
export const CHUNK = 256;

interface Chunk<M> {
  /** Stable number of this chunk within its lineage; ascending along the list. */
  readonly seq: number;
  readonly items: readonly M[];
}

/**
 * The id → chunk map is shared by a list and the lists derived from it. Only the newest
 * list of a lineage (its head) may use and change it; any other list rebuilds its own.
 */
interface Lineage {
  head: unknown;
  readonly chunkOf: Map<string, number>;
  nextSeq: number;
  firstSeq: number;
}

function chunked<M extends { id: string }>(items: readonly M[], firstSeq: number, lineage: Lineage): Chunk<M>[] {
  const chunks: Chunk<M>[] = [];
  for (let start = 0, seq = firstSeq; start < items.length; start += CHUNK, seq += 1) {
    const part = items.slice(start, start + CHUNK);
    for (const item of part) lineage.chunkOf.set(item.id, seq);
    chunks.push({ seq, items: part });
  }
  return chunks;
}

export class MessageList<M extends { id: string }> implements Iterable<M> {
  private flat: readonly M[] | undefined;

  private constructor(
    private readonly chunks: readonly Chunk<M>[],
    readonly length: number,
    private readonly lineage: Lineage | null,
  ) {
    if (lineage) lineage.head = this;
  }

  private static readonly EMPTY = new MessageList<never>([], 0, null);

  /** The one shared empty list, so selectors falling back to "empty" stay stable. */
  static empty<M extends { id: string }>(): MessageList<M> {
    return MessageList.EMPTY as unknown as MessageList<M>;
  }

  static from<M extends { id: string }>(items: readonly M[]): MessageList<M> {
    if (items.length === 0) return MessageList.empty();
    const lineage: Lineage = { head: null, chunkOf: new Map(), nextSeq: 0, firstSeq: 0 };
    const chunks = chunked(items, 0, lineage);
    lineage.nextSeq = chunks.length;
    return new MessageList(chunks, items.length, lineage);
  }

  /** This list's lineage when it may use it; otherwise a rebuilt copy that owns a fresh one. */
  private owned(): { list: MessageList<M>; lineage: Lineage } {
    const list = this.lineage && this.lineage.head === this ? this : MessageList.from(this.toArray());
    return { list, lineage: list.lineage as Lineage };
  }

  private locate(id: string): { index: number; offset: number } | null {
    const seq = this.lineage?.chunkOf.get(id);
    if (seq === undefined) return null;
    let lo = 0;
    let hi = this.chunks.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const at = this.chunks[mid].seq;
      if (at === seq) {
        const offset = this.chunks[mid].items.findIndex((item) => item.id === id);
        return offset < 0 ? null : { index: mid, offset };
      }
      if (at < seq) lo = mid + 1;
      else hi = mid - 1;
    }
    return null;
  }

  has(id: string): boolean {
    return this.get(id) !== undefined;
  }

  get(id: string): M | undefined {
    if (this.length === 0) return undefined;
    if (this.lineage?.head !== this) return this.toArray().find((item) => item.id === id);
    const place = this.locate(id);
    return place ? this.chunks[place.index].items[place.offset] : undefined;
  }

  /** The list with `item` at the end, or null when an item with its id is already listed. */
  append(item: M): MessageList<M> | null {
    if (this.length === 0) return MessageList.from([item]);
    const { list, lineage } = this.owned();
    if (list.locate(item.id)) return null;
    const chunks = list.chunks.slice();
    const last = chunks[chunks.length - 1];
    let seq = last.seq;
    if (last.items.length < CHUNK) chunks[chunks.length - 1] = { seq, items: [...last.items, item] };
    else {
      seq = lineage.nextSeq;
      lineage.nextSeq += 1;
      chunks.push({ seq, items: [item] });
    }
    lineage.chunkOf.set(item.id, seq);
    return new MessageList(chunks, list.length + 1, lineage);
  }

  /** The list with the item of `id` replaced by `fn(item)`, or null when it is not listed or fn kept it. */
  update(id: string, fn: (item: M) => M): MessageList<M> | null {
    if (this.length === 0) return null;
    const { list, lineage } = this.owned();
    const place = list.locate(id);
    if (!place) return null;
    const chunk = list.chunks[place.index];
    const next = fn(chunk.items[place.offset]);
    if (next === chunk.items[place.offset]) return null;
    const items = chunk.items.slice();
    items[place.offset] = next;
    const chunks = list.chunks.slice();
    chunks[place.index] = { seq: chunk.seq, items };
    return new MessageList(chunks, list.length, lineage);
  }

  /** The list without the item of `id`, or null when it is not listed. */
  remove(id: string): MessageList<M> | null {
    if (this.length === 0) return null;
    const { list, lineage } = this.owned();
    const place = list.locate(id);
    if (!place) return null;
    if (list.length === 1) return MessageList.empty();
    const chunk = list.chunks[place.index];
    const chunks = list.chunks.slice();
    if (chunk.items.length === 1) chunks.splice(place.index, 1);
    else {
      // Copied in bulk: filter's call per item made a removal cost several times an edit.
      const items = chunk.items.slice();
      items.splice(place.offset, 1);
      chunks[place.index] = { seq: chunk.seq, items };
    }
    lineage.chunkOf.delete(id);
    return new MessageList(chunks, list.length - 1, lineage);
  }

  /** The list with the items it does not hold yet placed before it, in their order. */
  prepend(older: readonly M[]): MessageList<M> {
    if (this.length === 0) return MessageList.from(older);
    const { list, lineage } = this.owned();
    const fresh = older.filter((item) => !list.locate(item.id));
    if (fresh.length === 0) return this;
    lineage.firstSeq -= Math.ceil(fresh.length / CHUNK);
    const before = chunked(fresh, lineage.firstSeq, lineage);
    return new MessageList([...before, ...list.chunks], list.length + fresh.length, lineage);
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
    if (i < this.length / 2) {
      let start = 0;
      for (const chunk of this.chunks) {
        if (i < start + chunk.items.length) return chunk.items[i - start];
        start += chunk.items.length;
      }
    } else {
      let end = this.length;
      for (let c = this.chunks.length - 1; c >= 0; c -= 1) {
        const items = this.chunks[c].items;
        if (i >= end - items.length) return items[i - (end - items.length)];
        end -= items.length;
      }
    }
    return undefined;
  }

  /** Every item as one array, built once per list. */
  toArray(): readonly M[] {
    if (!this.flat) {
      const out: M[] = [];
      for (const chunk of this.chunks) for (const item of chunk.items) out.push(item);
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
