// The one pending question "switch to the other account?" and its answer.
import { create } from 'zustand';
import { handoffStep, type AccountIdentity } from './accountSwitch';

interface PendingSwitch {
  current: AccountIdentity;
  next: AccountIdentity;
  answer: (confirmed: boolean) => void;
}

interface AccountSwitchState {
  pending: PendingSwitch | null;
}

export const useAccountSwitchStore = create<AccountSwitchState>(() => ({ pending: null }));

/**
 * Resolves true when the handoff may replace the signed-in account: at once when nobody
 * or the same account is signed in, else after the user confirms. A newer question
 * declines the one still open.
 */
export function confirmAccountSwitch(current: AccountIdentity | null, next: AccountIdentity): Promise<boolean> {
  const step = handoffStep(current, next);
  if (step.kind !== 'confirmSwitch') return Promise.resolve(true);
  return new Promise<boolean>((resolve) => {
    useAccountSwitchStore.getState().pending?.answer(false);
    const answer = (confirmed: boolean) => {
      if (useAccountSwitchStore.getState().pending?.answer === answer) useAccountSwitchStore.setState({ pending: null });
      resolve(confirmed);
    };
    useAccountSwitchStore.setState({ pending: { current: step.current, next: step.next, answer } });
  });
}
