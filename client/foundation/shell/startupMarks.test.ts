// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { restoreSessionUser, useAuthStore } from '../session/store';
import { markWorkspaceLoaded } from './liveStart';
import { afterStartup } from './startupMarks';

// Idle callbacks run when the test says so.
const idle: (() => void)[] = [];
vi.stubGlobal('requestIdleCallback', (fn: () => void) => idle.push(fn));
const runIdle = () => idle.splice(0).forEach((fn) => fn());

afterEach(() => {
  localStorage.clear();
  markWorkspaceLoaded(false);
  useAuthStore.setState({ user: null, isAuthenticated: false });
  idle.length = 0;
});

describe('work put off until start-up is over', () => {
  it.each([
    { name: 'signed out: at the first idle moment', stored: false, steps: [] as string[], runs: true },
    { name: 'a stored session: not before the workspace has loaded', stored: true, steps: ['sign in'], runs: false },
    { name: 'a stored session: once the workspace has loaded', stored: true, steps: ['sign in', 'workspace loaded'], runs: true },
    { name: 'a stored session that ended instead', stored: true, steps: ['sign in', 'sign out'], runs: true },
  ])('$name', ({ stored, steps, runs }) => {
    if (stored) localStorage.setItem('accessToken', 'token');
    const work = vi.fn();
    afterStartup(work);
    for (const step of steps) {
      runIdle();
      if (step === 'sign in') useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
      if (step === 'sign out') useAuthStore.setState({ user: null, isAuthenticated: false });
      if (step === 'workspace loaded') markWorkspaceLoaded(true);
    }
    expect(work).not.toHaveBeenCalled();
    runIdle();
    expect(work).toHaveBeenCalledTimes(runs ? 1 : 0);
  });
});
