import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { compareText, formatDate, formatDateTime, formatNumber, formatRelativeTime, formatTime, lowerCaseText } from './format';

const NOW = new Date('2026-03-15T12:00:00Z');
const ago = (ms: number) => new Date(NOW.getTime() - ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe('formatRelativeTime', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['20 s ago', ago(20_000), 'Just now', 'Az önce'],
    ['29 s ahead', ago(-29_000), 'Just now', 'Az önce'],
    ['31 s ago rounds to a minute', ago(31_000), '1 minute ago', '1 dakika önce'],
    ['3 min ago', ago(3 * MIN), '3 minutes ago', '3 dakika önce'],
    ['59 min ago', ago(59 * MIN), '59 minutes ago', '59 dakika önce'],
    ['59.6 min ago rounds into hours', ago(59.6 * MIN), '1 hour ago', '1 saat önce'],
    ['23 h ago', ago(23 * HOUR), '23 hours ago', '23 saat önce'],
    ['in 5 minutes', ago(-5 * MIN), 'in 5 minutes', '5 dakika sonra'],
    ['30 h ago is yesterday', ago(30 * HOUR), 'yesterday', 'dün'],
    ['6 days ago', ago(6 * DAY), '6 days ago', '6 gün önce'],
    ['8 days ago is the short date', ago(8 * DAY), 'Mar 07', '07 Mar'],
    ['a Date object', new Date(NOW.getTime() - 2 * HOUR), '2 hours ago', '2 saat önce'],
    ['not a date', 'yesterday-ish', 'Just now', 'Az önce'],
  ])('%s', (_label, value, en, tr) => {
    expect(formatRelativeTime(value, 'en')).toBe(en);
    expect(formatRelativeTime(value, 'tr')).toBe(tr);
  });
});

describe('date and number helpers', () => {
  const date = '2026-01-05T09:07:00Z';

  it('format dates with the documented defaults, and return invalid input unchanged', () => {
    expect(formatDate(date, undefined, 'en')).toBe('January 05, 2026');
    expect(formatDate(date, undefined, 'tr')).toBe('05 Ocak 2026');
    expect(formatDate(date, { month: 'short', day: '2-digit' }, 'tr')).toBe('05 Oca');
    expect(formatTime(date, { hour: '2-digit', minute: '2-digit', timeZone: 'UTC' }, 'tr')).toBe('09:07');
    expect(formatDateTime(date, { dateStyle: 'medium', timeStyle: 'short', timeZone: 'UTC' }, 'en')).toBe('Jan 5, 2026, 9:07 AM');
    for (const bad of ['not a date', '']) {
      expect(formatDate(bad, undefined, 'en')).toBe(bad);
      expect(formatTime(bad, undefined, 'tr')).toBe(bad);
      expect(formatDateTime(bad, undefined, 'tr')).toBe(bad);
    }
    expect(formatNumber(1234.5, undefined, 'en')).toBe('1,234.5');
    expect(formatNumber(1234.5, undefined, 'tr')).toBe('1.234,5');
  });

  // Local times, so the table holds whatever the machine's time zone is.
  it.each([
    ['en', new Date(2026, 0, 5, 9, 7), '09:07 AM'],
    ['en', new Date(2026, 0, 5, 21, 7), '09:07 PM'],
    ['en', new Date(2026, 0, 5, 0, 30), '12:30 AM'],
    ['tr', new Date(2026, 0, 5, 9, 7), '09:07'],
    ['tr', new Date(2026, 0, 5, 21, 7), '21:07'],
    ['tr', new Date(2026, 0, 5, 0, 30), '00:30'],
  ] as const)('formatTime in %s uses the language clock: %s', (locale, date, text) => {
    expect(formatTime(date, undefined, locale).replace(/\s/g, ' ')).toBe(text);
  });

  it('compares names ignoring case and accents, with digit runs as numbers', () => {
    const names = ['room 10', 'Room 2', 'çay', 'Cay', 'zeta', 'alpha'];
    expect([...names].sort((a, b) => compareText(a, b, 'en'))).toEqual(['alpha', 'çay', 'Cay', 'Room 2', 'room 10', 'zeta']);
    expect(compareText('ROOM', 'room', 'tr')).toBe(0);
    expect(compareText('file2', 'file10', 'en')).toBeLessThan(0);
  });

  it('lower-cases by the language rules', () => {
    expect(lowerCaseText('IŞIK İzmir', 'tr')).toBe('ışık izmir');
    expect(lowerCaseText('IŞIK İzmir', 'en')).toBe('işik i̇zmir');
  });
});
