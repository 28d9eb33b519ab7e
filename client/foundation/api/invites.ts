import type { ServerSummary } from '../records';
import { InvalidInviteCodeError, isValidInviteCode } from './inviteCodes';
import { path } from './path';
import { get, post } from './request';
import type { InvitePreview } from './types';

// Invite codes come from pasted text and links: each is one encoded path segment.
// Only codes of the accepted charset are ever sent.
export const inviteApi = {
  get: async (code: string): Promise<InvitePreview> => get(path`/invites/${checkedCode(code)}`),
  join: async (code: string): Promise<ServerSummary> => post(path`/invites/${checkedCode(code)}/join`),
};

function checkedCode(code: string): string {
  if (!isValidInviteCode(code)) throw new InvalidInviteCodeError();
  return code;
}
