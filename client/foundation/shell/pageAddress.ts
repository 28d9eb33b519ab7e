// Sign-in handoff and invite codes that arrive in the page address (?code=...&invite=...).

export interface AddressCodes {
  handoffCode: string | null;
  inviteCode: string | null;
}

function cleanCode(value: string | null): string | null {
  const trimmed = value?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

/** Reads both codes; an empty value counts as absent. */
export function readAddressCodes(href: string): AddressCodes {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return { handoffCode: null, inviteCode: null };
  }
  return { handoffCode: cleanCode(url.searchParams.get('code')), inviteCode: cleanCode(url.searchParams.get('invite')) };
}

/** The address without the two parameters (path, other parameters and hash kept). */
export function addressWithoutCodes(href: string): string {
  const url = new URL(href);
  url.searchParams.delete('code');
  url.searchParams.delete('invite');
  return url.pathname + url.search + url.hash;
}

/**
 * Takes the codes out of the current address: when either is present both parameters
 * are removed by replacing the history entry (no navigation).
 */
export function takeAddressCodes(win: Window = window): AddressCodes {
  const href = win.location.href;
  const codes = readAddressCodes(href);
  if (codes.handoffCode || codes.inviteCode) {
    win.history.replaceState(win.history.state, '', addressWithoutCodes(href));
  }
  return codes;
}
