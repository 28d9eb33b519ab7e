import { describe, expect, it, vi, afterEach } from 'vitest';
import { message } from '../testing/fixtures';
import type { ReadStateSnapshot, TypingEntry } from '../foundation/records';
import { ReadStatePoster } from './readStatePoster';
import { hasUnreadAccent, showsHeader, typingText } from './timelineRules';
import { createTypingThrottle } from './typingThrottle';

const at = (iso: string, authorId = 'u1', id = 'x') => message(id, { authorId, createdAt: iso });

describe('grouping', () => {
  it.each([
    ['first row', [at('2026-01-01T10:00:00.000Z')], 0, true],
    ['same author 300 s later', [at('2026-01-01T10:00:00.000Z'), at('2026-01-01T10:05:00.000Z')], 1, false],
    ['same author 300.001 s later', [at('2026-01-01T10:00:00.000Z'), at('2026-01-01T10:05:00.001Z')], 1, true],
    ['same author, earlier time', [at('2026-01-01T10:05:00.000Z'), at('2026-01-01T10:00:00.000Z')], 1, false],
    ['another author', [at('2026-01-01T10:00:00.000Z'), at('2026-01-01T10:00:01.000Z', 'u2')], 1, true],
    ['after another author in between', [at('2026-01-01T10:00:00.000Z'), at('2026-01-01T10:00:01.000Z', 'u2'), at('2026-01-01T10:00:02.000Z')], 2, true],
    ['unparsable time continues', [at('2026-01-01T10:00:00.000Z'), at('soon')], 1, false],
  ])('%s', (_name, list, index, header) => {
    expect(showsHeader(list, index)).toBe(header);
  });
});

describe('unread accent', () => {
  const base = { currentUserId: 'me', joinedAt: '2026-01-01T09:00:00.000Z', firstUnreadMessageId: null, firstUnreadAt: null };
  it.each([
    ['no markers', at('2026-01-01T10:00:00.000Z', 'u2', 'a'), base, false],
    ['the first unread message', at('2026-01-01T10:00:00.000Z', 'u2', 'a'), { ...base, firstUnreadMessageId: 'a' }, true],
    ['another message with only the id marker', at('2026-01-01T10:01:00.000Z', 'u2', 'b'), { ...base, firstUnreadMessageId: 'a' }, false],
    ['later than the first unread time', at('2026-01-01T10:01:00.000Z', 'u2', 'b'), { ...base, firstUnreadAt: '2026-01-01T10:00:00.000Z' }, true],
    ['exactly at the first unread time', at('2026-01-01T10:00:00.000Z', 'u2', 'b'), { ...base, firstUnreadAt: '2026-01-01T10:00:00.000Z' }, false],
    ['own message', at('2026-01-01T10:00:00.000Z', 'me', 'a'), { ...base, firstUnreadMessageId: 'a' }, false],
    ['before the user joined', at('2026-01-01T08:00:00.000Z', 'u2', 'a'), { ...base, firstUnreadMessageId: 'a' }, false],
    ['at the join time', at('2026-01-01T09:00:00.000Z', 'u2', 'a'), { ...base, firstUnreadMessageId: 'a' }, false],
    ['no member record', at('2026-01-01T08:00:00.000Z', 'u2', 'a'), { ...base, joinedAt: null, firstUnreadMessageId: 'a' }, true],
    ['unparsable time', at('later', 'u2', 'a'), { ...base, firstUnreadMessageId: 'a' }, false],
  ])('%s', (_name, m, markers, accent) => {
    expect(hasUnreadAccent(m, markers)).toBe(accent);
  });
});

describe('typing', () => {
  afterEach(() => vi.useRealTimers());
  const entry = (userId: string, displayName: string): TypingEntry => ({ channelId: 'c1', userId, username: userId, displayName });

  it('announces once per 2 s while typing, never for an empty input', () => {
    vi.useFakeTimers();
    const announce = vi.fn();
    const throttle = createTypingThrottle(announce);
    throttle.changed('');
    expect(announce).toHaveBeenCalledTimes(0);
    throttle.changed('h');
    throttle.changed('he');
    vi.advanceTimersByTime(1999);
    throttle.changed('hel');
    expect(announce).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    throttle.changed('hell');
    expect(announce).toHaveBeenCalledTimes(2);
    throttle.dispose();
    vi.advanceTimersByTime(5000);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    [[], null],
    [[entry('a', 'Ada')], { key: 'typing.one', params: { name: 'Ada' } }],
    [[entry('a', 'Ada'), entry('b', 'Bo')], { key: 'typing.two', params: { first: 'Ada', second: 'Bo' } }],
    [[entry('a', 'Ada'), entry('b', 'Bo'), entry('c', 'Cy')], { key: 'typing.many', params: { count: 3 } }],
  ])('typing line for %j', (entries, text) => {
    expect(typingText(entries)).toEqual(text);
  });
});

describe('read-state reports', () => {
  function setup() {
    const view = { newestId: 'm1' as string | null, atBottom: true };
    const requests: { id: string; settle: (ok: boolean) => void }[] = [];
    const applied: string[] = [];
    const poster = new ReadStatePoster('c1', {
      send: (_channelId, id) =>
        new Promise<ReadStateSnapshot>((resolve, reject) =>
          requests.push({
            id,
            settle: (ok) =>
              ok
                ? resolve({ channelId: 'c1', unreadCount: 0, firstUnreadAt: null, firstUnreadMessageId: null, lastReadAt: null, lastReadMessageId: id })
                : reject(new Error('offline')),
          }),
        ),
      apply: (s) => applied.push(s.lastReadMessageId!),
      read: () => view,
    });
    return { view, requests, applied, poster };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('keeps one report in flight and follows it with exactly one for the newest message', async () => {
    const { view, requests, applied, poster } = setup();
    poster.run();
    view.newestId = 'm2';
    poster.run();
    view.newestId = 'm3';
    poster.run();
    expect(requests.map((r) => r.id)).toEqual(['m1']);
    requests[0].settle(true);
    await flush();
    expect(requests.map((r) => r.id)).toEqual(['m1', 'm3']);
    requests[1].settle(true);
    await flush();
    poster.run();
    expect(requests).toHaveLength(2);
    expect(applied).toEqual(['m1', 'm3']);
  });

  it('sends nothing when scrolled up or already acknowledged; a failure is retried by the next trigger, not in a loop', async () => {
    const { view, requests, poster } = setup();
    poster.setAcknowledged('m1');
    poster.run();
    view.newestId = 'm2';
    view.atBottom = false;
    poster.run();
    expect(requests).toHaveLength(0);
    view.atBottom = true;
    poster.run();
    requests[0].settle(false);
    await flush();
    expect(requests).toHaveLength(1);
    poster.run();
    expect(requests.map((r) => r.id)).toEqual(['m2', 'm2']);
  });

  it('ignores a late answer for a channel that was left', async () => {
    const { requests, applied, poster } = setup();
    poster.run();
    poster.resetFor('c2', null);
    requests[0].settle(true);
    await flush();
    expect(applied).toEqual([]);
  });
});
