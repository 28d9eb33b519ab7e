// Invite codes arrive from pasted text, links and message content and travel in URL
// paths, so only a conservative charset is accepted; anything else never reaches the service.

const INVITE_CODE = /^[A-Za-z0-9_-]{1,64}$/;

export function isValidInviteCode(code: string): boolean {
  return INVITE_CODE.test(code);
}

/**
 * The code inside user text: a plain code, a web invite link or a parlint://invite/ link.
 * Returns '' for blank text; the result still has to pass `isValidInviteCode`.
 */
export function extractInviteCode(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return '';
  const match = /invite\/([^/?#]+)/i.exec(trimmed);
  return match ? match[1] : trimmed;
}

/** The code of user text when it is acceptable, else null. */
export function acceptedInviteCode(text: string): string | null {
  const code = extractInviteCode(text);
  return isValidInviteCode(code) ? code : null;
}

/** Thrown instead of sending a request for a code outside the accepted charset. */
export class InvalidInviteCodeError extends Error {
  constructor() {
    super('The invite code is invalid.');
    this.name = 'InvalidInviteCodeError';
  }
}
