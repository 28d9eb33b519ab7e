// parlint:// links: a sign-in handoff (optionally with an invite) or an invite.
import { isValidInviteCode } from '../foundation/api/inviteCodes';
import type { DeepLinkCodes } from '../foundation/shell';

export const EMPTY_LINK_REQUEST: DeepLinkCodes = Object.freeze({ handoffCode: null, inviteCode: null });

function present(value: string | null | undefined): string | null {
  const trimmed = value?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

/** An invite code outside the accepted charset counts as absent: no request is made for it. */
function inviteOrNull(value: string | null | undefined): string | null {
  const code = present(value);
  return code && isValidInviteCode(code) ? code : null;
}

export function isEmptyLinkRequest(request: DeepLinkCodes): boolean {
  return request.handoffCode === null && request.inviteCode === null;
}

// Authority, path and query of a parlint:// link. Read by hand: engines before the current URL
// standard (the host's among them) leave the host of a non-special scheme inside the path.
const PARTS = /^parlint:\/\/([^/?#]*)([^?#]*)(?:\?([^#]*))?/i;

/** One link text to a request; anything that is not one of the two forms is the empty request. */
export function parseDeepLink(text: string): DeepLinkCodes {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return EMPTY_LINK_REQUEST;
  }
  if (url.protocol !== 'parlint:') return EMPTY_LINK_REQUEST;
  const parts = PARTS.exec(text.trim());
  if (!parts) return EMPTY_LINK_REQUEST;
  const [, authority, path, query] = parts;
  const host = authority.toLowerCase();
  if (host === 'auth') {
    const params = new URLSearchParams(query ?? '');
    const handoffCode = present(params.get('code'));
    const inviteCode = inviteOrNull(params.get('invite'));
    return handoffCode || inviteCode ? { handoffCode, inviteCode } : EMPTY_LINK_REQUEST;
  }
  if (host === 'invite') {
    // The path as written: escapes stay undecoded and later segments belong to the code.
    const inviteCode = inviteOrNull(path.replace(/^\/+/, ''));
    return inviteCode ? { handoffCode: null, inviteCode } : EMPTY_LINK_REQUEST;
  }
  return EMPTY_LINK_REQUEST;
}

/** The first link of a batch that asks for something; later links are ignored. */
export function parseDeepLinkBatch(texts: readonly string[] | null | undefined): DeepLinkCodes {
  for (const text of texts ?? []) {
    if (typeof text !== 'string') continue;
    const request = parseDeepLink(text);
    if (!isEmptyLinkRequest(request)) return request;
  }
  return EMPTY_LINK_REQUEST;
}
