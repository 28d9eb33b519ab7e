import { describe, expect, it } from 'vitest';
import { acceptedInviteCode, extractInviteCode } from '../foundation/api/inviteCodes';
import { inviteLink, remainingLifetime } from './inviteCode';

describe('invite codes from user text', () => {
  it.each([
    ['plain code', 'abc123', 'abc123'],
    ['surrounded by spaces', '  abc123 \n', 'abc123'],
    ['web link with a query', 'http://127.0.0.1:8787/en/invite/abc123?utm=x', 'abc123'],
    ['web link with a fragment', 'https://parlint.example/tr/INVITE/Zz_9#top', 'Zz_9'],
    ['parlint link', 'parlint://invite/abc123', 'abc123'],
    ['message content form', 'parlint-invite:abc123', null],
    ['blank', '   ', null],
    ['spaces inside', 'abc 123', null],
    ['path characters', '../servers', null],
    ['percent escape', 'ab%2F', null],
    ['65 characters', 'x'.repeat(65), null],
    ['64 characters', 'x'.repeat(64), 'x'.repeat(64)],
  ])('%s', (_name, text, expected) => {
    expect(acceptedInviteCode(text)).toBe(expected);
  });

  it('extraction keeps a link without a code whole, so it is refused afterwards', () => {
    expect(extractInviteCode('https://x/invite/')).toBe('https://x/invite/');
    expect(acceptedInviteCode('https://x/invite/')).toBeNull();
  });
});

describe('inviteLink', () => {
  it('joins the web origin, the language and the code', () => {
    expect(inviteLink('https://parlint.example/', 'tr', 'abc')).toBe('https://parlint.example/tr/invite/abc');
    expect(inviteLink('http://127.0.0.1:8787', 'en', 'abc')).toBe('http://127.0.0.1:8787/en/invite/abc');
  });
});

describe('remainingLifetime', () => {
  const now = Date.parse('2026-01-01T00:00:00Z');
  const at = (ms: number) => new Date(now + ms).toISOString();
  const minute = 60_000;
  const hour = 60 * minute;
  it.each([
    ['permanent', null, { key: 'serverSettings.invites.lifetimeUnlimited' }],
    ['already over', at(0), { key: 'serverSettings.invites.lifetimeExpired' }],
    ['1 day, 2 hours and 30 seconds', at(26 * hour + 30_000), { key: 'serverSettings.invites.lifetimeDaysHours', params: { days: 1, hours: 2 } }],
    ['59.5 minutes round up to an hour', at(59.5 * minute), { key: 'serverSettings.invites.lifetimeHoursMinutes', params: { hours: 1, minutes: 0 } }],
    ['30 seconds', at(30_000), { key: 'serverSettings.invites.lifetimeMinutes', params: { minutes: 1 } }],
  ])('%s', (_name, expiresAt, expected) => {
    expect(remainingLifetime(expiresAt, now)).toEqual(expected);
  });
});
