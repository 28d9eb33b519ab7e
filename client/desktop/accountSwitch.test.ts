import { describe, expect, it } from 'vitest';
import { accountLabel, handoffStep } from './accountSwitch';

const ada = { id: 'u1', displayName: 'Ada', username: 'ada' };
const bob = { id: 'u2', displayName: 'Bob', username: 'bob' };

describe('handoffStep (confirm before switching accounts)', () => {
  it.each([
    ['signed out: sign in at once', null, bob, { kind: 'signIn' }],
    ['same account: nothing to switch', ada, { ...ada, displayName: 'Ada L.' }, { kind: 'sameAccount' }],
    ['another account: ask, naming both', ada, bob, { kind: 'confirmSwitch', current: ada, next: bob }],
  ])('%s', (_name, current, next, expected) => {
    expect(handoffStep(current, next)).toEqual(expected);
  });
});

describe('accountLabel', () => {
  it.each([
    [ada, 'Ada (@ada)'],
    [{ id: 'x', displayName: 'ada', username: 'ada' }, '@ada'],
    [{ id: 'x', displayName: '  ', username: 'ada' }, '@ada'],
  ])('%j', (account, expected) => {
    expect(accountLabel(account)).toBe(expected);
  });
});
