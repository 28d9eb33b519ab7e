// Mention tokens in stored text (<@userId>, <@&roleId>) and their display form (@label).
import { compareText, currentLocale, lowerCaseText, translate, type Locale } from '../foundation/i18n';
import type { Member, Role } from '../foundation/records';
import { memberColor, memberDisplayName } from '../foundation/permissions/permissions';

export type MentionType = 'user' | 'role';

export interface MentionRange {
  id: string;
  type: MentionType;
  label: string;
  /** Position of the "@" in the display text. */
  start: number;
  /** End of the label, exclusive. */
  end: number;
}

export type MentionMember = Pick<Member, 'userId' | 'username' | 'displayName' | 'nickname' | 'roleIds'> &
  Partial<Pick<Member, 'avatarUrl' | 'status' | 'mentionsEnabled'>>;
export type MentionRole = Pick<Role, 'id' | 'name' | 'colorHex' | 'position' | 'isSystemDefault'> & Partial<Pick<Role, 'mentionable'>>;

/** Exactly 36 characters of hex digits and dashes; anything else stays plain text. */
const TOKEN_PATTERN = /<@(&?)([0-9a-fA-F-]{36})>/g;

export function mentionToken(type: MentionType, id: string): string {
  return type === 'role' ? `<@&${id}>` : `<@${id}>`;
}

export const memberLabel = (member: Pick<Member, 'nickname' | 'displayName'>): string => memberDisplayName(member);

interface Lookup {
  member(id: string): MentionMember | undefined;
  role(id: string): MentionRole | undefined;
}

function lookupOf(members: readonly MentionMember[], roles: readonly MentionRole[]): Lookup {
  let byUser: Map<string, MentionMember> | null = null;
  let byRole: Map<string, MentionRole> | null = null;
  return {
    member: (id) => (byUser ??= new Map(members.map((m) => [m.userId, m] as const))).get(id),
    role: (id) => (byRole ??= new Map(roles.map((r) => [r.id, r] as const))).get(id),
  };
}

function labelOf(type: MentionType, id: string, lookup: Lookup, locale: Locale): string {
  if (type === 'role') return lookup.role(id)?.name || translate(locale, 'mentions.roleFallback');
  const member = lookup.member(id);
  return (member && memberLabel(member)) || translate(locale, 'mentions.labelFallback');
}

export interface DecodedText {
  text: string;
  mentions: MentionRange[];
}

/** Stored text to display text with one range per mention. */
export function decodeMentions(
  encoded: string,
  members: readonly MentionMember[],
  roles: readonly MentionRole[],
  locale: Locale = currentLocale(),
): DecodedText {
  const lookup = lookupOf(members, roles);
  const mentions: MentionRange[] = [];
  let text = '';
  let last = 0;
  for (const match of encoded.matchAll(TOKEN_PATTERN)) {
    const index = match.index ?? 0;
    text += encoded.slice(last, index);
    const type: MentionType = match[1] === '&' ? 'role' : 'user';
    const id = match[2];
    const label = labelOf(type, id, lookup, locale);
    const start = text.length;
    text += `@${label}`;
    mentions.push({ id, type, label, start, end: text.length });
    last = index + match[0].length;
  }
  text += encoded.slice(last);
  return { text, mentions };
}

/** Display text back to stored text; overlapping or out-of-range ranges are skipped. */
export function encodeMentions(text: string, mentions: readonly MentionRange[]): string {
  const ordered = [...mentions].sort((a, b) => a.start - b.start);
  let out = '';
  let cursor = 0;
  for (const range of ordered) {
    if (range.start < cursor || range.end > text.length || range.start < 0 || range.end <= range.start) continue;
    out += text.slice(cursor, range.start) + mentionToken(range.type, range.id);
    cursor = range.end;
  }
  return out + text.slice(cursor);
}

export type MessagePart =
  | { key: string; kind: 'text'; text: string }
  | { key: string; kind: 'mention'; mentionType: MentionType; id: string; label: string; colorHex: string | null };

/** Stored text as plain and mention parts, keyed text:N / mention:N with one counter. */
export function splitMentionParts(
  encoded: string,
  members: readonly MentionMember[],
  roles: readonly MentionRole[],
  locale: Locale = currentLocale(),
): MessagePart[] {
  const lookup = lookupOf(members, roles);
  const parts: MessagePart[] = [];
  let counter = 0;
  let last = 0;
  const pushText = (text: string) => {
    if (text) parts.push({ key: `text:${counter++}`, kind: 'text', text });
  };
  for (const match of encoded.matchAll(TOKEN_PATTERN)) {
    const index = match.index ?? 0;
    pushText(encoded.slice(last, index));
    const type: MentionType = match[1] === '&' ? 'role' : 'user';
    const id = match[2];
    let colorHex: string | null;
    if (type === 'role') colorHex = lookup.role(id)?.colorHex || null;
    else {
      const member = lookup.member(id);
      colorHex = member ? memberColor(member, roles) : null;
    }
    parts.push({ key: `mention:${counter++}`, kind: 'mention', mentionType: type, id, label: labelOf(type, id, lookup, locale), colorHex });
    last = index + match[0].length;
  }
  pushText(encoded.slice(last));
  return parts;
}

/**
 * Moves the ranges along an edit from oldText to newText: ranges before the changed
 * span stay, ranges after it shift, ranges the edit touches are dropped (their letters
 * remain as plain text).
 */
export function rebaseMentions(oldText: string, newText: string, mentions: readonly MentionRange[]): MentionRange[] {
  if (oldText === newText) return mentions as MentionRange[];
  const max = Math.min(oldText.length, newText.length);
  let p = 0;
  while (p < max && oldText.charCodeAt(p) === newText.charCodeAt(p)) p += 1;
  let s = 0;
  while (s < max - p && oldText.charCodeAt(oldText.length - 1 - s) === newText.charCodeAt(newText.length - 1 - s)) s += 1;
  const o = oldText.length - s;
  const q = newText.length - s;
  const shift = q - o;
  const out: MentionRange[] = [];
  for (const range of mentions) {
    if (range.end <= p) out.push(range);
    else if (range.start >= o) out.push(shift === 0 ? range : { ...range, start: range.start + shift, end: range.end + shift });
  }
  return out;
}

export interface MentionQuery {
  query: string;
  /** Index of the "@". */
  start: number;
  /** The caret. */
  end: number;
}

const QUERY_PATTERN = /(^|[\s([{])@([^\s@]*)$/;

/** The "@word" being typed at the caret, if any. */
export function findMentionQuery(text: string, caret: number | null): MentionQuery | null {
  if (caret == null || caret < 0 || caret > text.length) return null;
  const before = text.slice(0, caret);
  const match = QUERY_PATTERN.exec(before);
  if (!match) return null;
  const query = match[2];
  return { query, start: caret - query.length - 1, end: caret };
}

export interface SuggestionItem {
  id: string;
  type: MentionType;
  label: string;
  secondaryLabel: string;
  avatarUrl: string | null;
  colorHex: string | null;
  status: string | null;
  roleIds?: string[];
}

export interface SuggestionSection {
  key: 'users' | 'roles';
  title: string;
  items: SuggestionItem[];
}

export function buildSuggestions(
  query: string,
  members: readonly MentionMember[],
  roles: readonly MentionRole[],
  currentUserId: string | null | undefined,
  locale: Locale = currentLocale(),
): SuggestionSection[] {
  const normalise = (value: string) => lowerCaseText(value, locale);
  const n = normalise(query).trim();
  const sections: SuggestionSection[] = [];

  if (n) {
    const users = members
      .filter((m) => m.userId !== currentUserId && m.mentionsEnabled !== false)
      .filter((m) => [m.nickname, m.displayName, m.username].some((name) => !!name && normalise(name).startsWith(n)))
      .sort((a, b) => compareText(memberLabel(a), memberLabel(b), locale))
      .slice(0, 8)
      .map<SuggestionItem>((m) => ({
        id: m.userId,
        type: 'user',
        label: memberLabel(m),
        secondaryLabel: `@${m.username}`,
        avatarUrl: m.avatarUrl ?? null,
        colorHex: memberColor(m, roles),
        status: m.status ?? 'offline',
        roleIds: m.roleIds,
      }));
    if (users.length) sections.push({ key: 'users', title: translate(locale, 'mentions.section.users'), items: users });
  }

  const roleItems = roles
    .filter((r) => r.mentionable === true && !r.isSystemDefault)
    .filter((r) => !n || normalise(r.name).startsWith(n))
    .sort((a, b) => b.position - a.position || compareText(a.name, b.name, locale))
    .slice(0, n ? 5 : 8)
    .map<SuggestionItem>((r) => ({
      id: r.id,
      type: 'role',
      label: r.name,
      secondaryLabel: translate(locale, 'mentions.roleTypeLabel'),
      avatarUrl: null,
      colorHex: r.colorHex || null,
      status: null,
    }));
  if (roleItems.length) sections.push({ key: 'roles', title: translate(locale, 'mentions.section.roles'), items: roleItems });
  return sections;
}

export interface DraftEdit {
  text: string;
  mentions: MentionRange[];
  caret: number;
}

/** Replaces the "@query" at the caret by "@label " and records the new mention. */
export function insertSuggestion(text: string, mentions: readonly MentionRange[], query: MentionQuery, item: SuggestionItem): DraftEdit {
  const inserted = `@${item.label} `;
  const next = text.slice(0, query.start) + inserted + text.slice(query.end);
  const delta = inserted.length - (query.end - query.start);
  const kept: MentionRange[] = [];
  for (const range of mentions) {
    if (range.start < query.end && range.end > query.start) continue;
    kept.push(range.start >= query.end ? { ...range, start: range.start + delta, end: range.end + delta } : range);
  }
  kept.push({ id: item.id, type: item.type, label: item.label, start: query.start, end: query.start + 1 + item.label.length });
  kept.sort((a, b) => a.start - b.start);
  return { text: next, mentions: kept, caret: query.start + inserted.length };
}
