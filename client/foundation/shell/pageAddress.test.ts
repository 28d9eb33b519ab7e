// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { readAddressCodes, takeAddressCodes } from './pageAddress';

describe('codes in the page address', () => {
  afterEach(() => window.history.replaceState(null, '', '/'));

  it.each([
    ['/?code=abc&invite=xyz', 'abc', 'xyz'],
    ['/?code=%20abc%20', 'abc', null],
    ['/?code=&invite=night-shift', null, 'night-shift'],
    ['/?code=%20%20&invite=%20', null, null],
    ['/?other=1', null, null],
    ['/', null, null],
  ])('%s → handoff %s, invite %s', (address, handoffCode, inviteCode) => {
    expect(readAddressCodes(`http://127.0.0.1:8787${address}`)).toEqual({ handoffCode, inviteCode });
  });

  it.each([
    // Either code present: both parameters go, everything else stays; no new history entry.
    ['/app?code=&invite=abc&tab=2#top', { handoffCode: null, inviteCode: 'abc' }, '/app?tab=2#top'],
    ['/?code=h1&invite=', { handoffCode: 'h1', inviteCode: null }, '/'],
    // Neither present (empty values count as absent): the address is left alone.
    ['/?code=&invite=%20', { handoffCode: null, inviteCode: null }, '/?code=&invite=%20'],
  ])('takes the codes out of %s', (address, codes, remaining) => {
    window.history.replaceState(null, '', address);
    const length = window.history.length;
    expect(takeAddressCodes(window)).toEqual(codes);
    expect(window.location.pathname + window.location.search + window.location.hash).toBe(remaining);
    expect(window.history.length).toBe(length);
  });
});
