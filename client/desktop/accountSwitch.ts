// A sign-in handoff can be started by any web page through a parlint:// link, so
// replacing the account someone is signed in with always asks them first.

export interface AccountIdentity {
  id: string;
  displayName: string;
  username: string;
}

export type HandoffStep =
  | { kind: 'signIn' }
  | { kind: 'sameAccount' }
  | { kind: 'confirmSwitch'; current: AccountIdentity; next: AccountIdentity };

export function handoffStep(current: AccountIdentity | null, next: AccountIdentity): HandoffStep {
  if (!current) return { kind: 'signIn' };
  if (current.id === next.id) return { kind: 'sameAccount' };
  return { kind: 'confirmSwitch', current, next };
}

/** The name shown for an account in the confirmation: display name with the username. */
export function accountLabel(account: AccountIdentity): string {
  const display = account.displayName.trim();
  return display && display !== account.username ? `${display} (@${account.username})` : `@${account.username}`;
}
