// Reports how far the user has read, with at most one report in flight.
import type { ReadStateSnapshot } from '../foundation/records';

export interface ReadStatePosterDeps {
  send(channelId: string, lastReadMessageId: string): Promise<ReadStateSnapshot>;
  apply(snapshot: ReadStateSnapshot): void;
  /** Newest id of the list and whether the view is at bottom, read at each run. */
  read(): { newestId: string | null; atBottom: boolean };
}

export class ReadStatePoster {
  private inFlight: string | null = null;
  private acknowledged: string | null = null;
  private generation = 0;

  constructor(
    private channelId: string,
    private readonly deps: ReadStatePosterDeps,
  ) {}

  /** The channel's known read point (store value, or an answer). */
  setAcknowledged(id: string | null): void {
    this.acknowledged = id;
  }

  /** Forgets everything; a late answer of the old channel is then ignored. */
  resetFor(channelId: string, acknowledged: string | null): void {
    this.generation += 1;
    this.channelId = channelId;
    this.inFlight = null;
    this.acknowledged = acknowledged;
  }

  run(): void {
    const { newestId, atBottom } = this.deps.read();
    if (!newestId || !atBottom || this.inFlight !== null || this.acknowledged === newestId) return;
    this.inFlight = newestId;
    const generation = this.generation;
    const channelId = this.channelId;
    let failed = false;
    this.deps
      .send(channelId, newestId)
      .then(
        (snapshot) => {
          if (generation !== this.generation) return;
          this.deps.apply(snapshot);
          this.acknowledged = snapshot?.lastReadMessageId ?? newestId;
        },
        () => {
          failed = true;
        },
      )
      .finally(() => {
        if (generation !== this.generation) return;
        this.inFlight = null;
        const now = this.deps.read();
        // A failed report is retried by the next trigger, not in a loop; a newer message is reported at once.
        if (failed && now.newestId === newestId) return;
        if (now.atBottom && now.newestId && now.newestId !== this.acknowledged) this.run();
      });
  }
}
