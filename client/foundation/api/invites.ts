import type { ServerSummary } from '../records';
import { path } from './path';
import { get, post } from './request';
import type { InvitePreview } from './types';

// Invite codes come from pasted text and links: each is one encoded path segment.
export const inviteApi = {
  get: async (code: string): Promise<InvitePreview> => get(path`/invites/${code}`),
  join: async (code: string): Promise<ServerSummary> => post(path`/invites/${code}/join`),
};
