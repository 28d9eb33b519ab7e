// Invite codes read from message content travel in a URL path: only a conservative charset is accepted.
const INVITE_CODE = /^[A-Za-z0-9_-]{1,64}$/;

export function isAcceptedInviteCode(code: string): boolean {
  return INVITE_CODE.test(code);
}
