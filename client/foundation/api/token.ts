/**
 * Reads the `exp` claim of a JWT. Null when the claim cannot be read: such a token is
 * used as it is and only a 401 replaces it.
 */
export function readTokenExpiry(token: string): number | null {
  const payload = token.split('.')[1];
  if (!payload) return null;
  try {
    const base64 = payload.replace(/-/g, '+').replace(/_/g, '/');
    const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
    const claims: unknown = JSON.parse(atob(padded));
    const exp = claims && typeof claims === 'object' ? (claims as { exp?: unknown }).exp : undefined;
    return typeof exp === 'number' && Number.isFinite(exp) ? exp : null;
  } catch {
    return null;
  }
}

/** True when the token has at most `minValiditySeconds` left. */
export function isTokenExpiring(token: string, minValiditySeconds: number, nowMs: number = Date.now()): boolean {
  const exp = readTokenExpiry(token);
  if (exp === null) return false;
  return exp - nowMs / 1000 <= minValiditySeconds;
}
