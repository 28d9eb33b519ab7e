// The shared invite link and the remaining lifetime shown in the invite history.
import type { Locale } from '../foundation/i18n';

/** The web link of an invite, in the current language. */
export function inviteLink(webOrigin: string, locale: Locale, code: string): string {
  return `${webOrigin.replace(/\/+$/, '')}/${locale}/invite/${code}`;
}

export type LifetimeText =
  | { key: 'serverSettings.invites.lifetimeUnlimited' | 'serverSettings.invites.lifetimeExpired' }
  | { key: 'serverSettings.invites.lifetimeDaysHours'; params: { days: number; hours: number } }
  | { key: 'serverSettings.invites.lifetimeHoursMinutes'; params: { hours: number; minutes: number } }
  | { key: 'serverSettings.invites.lifetimeMinutes'; params: { minutes: number } };

/** What is left of an invite; minutes are rounded up before splitting into days and hours. */
export function remainingLifetime(expiresAt: string | null, now: number): LifetimeText {
  if (!expiresAt) return { key: 'serverSettings.invites.lifetimeUnlimited' };
  const left = Date.parse(expiresAt) - now;
  if (!(left > 0)) return { key: 'serverSettings.invites.lifetimeExpired' };
  const total = Math.ceil(left / 60_000);
  const days = Math.floor(total / 1440);
  const hours = Math.floor((total % 1440) / 60);
  const minutes = total % 60;
  if (days > 0) return { key: 'serverSettings.invites.lifetimeDaysHours', params: { days, hours } };
  if (hours > 0) return { key: 'serverSettings.invites.lifetimeHoursMinutes', params: { hours, minutes } };
  return { key: 'serverSettings.invites.lifetimeMinutes', params: { minutes } };
}
