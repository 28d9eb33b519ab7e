// Pins and search answers as the panels show them: lists normalised from every accepted shape, and
// excerpts whose mention tokens are decoded to names before they are cut, so no raw ids show.
import type { MessageSearchAnswer, PinsAnswer } from '../foundation/api/types';
import { formatDateTime, translate, type Locale } from '../foundation/i18n';
import type { ChannelMessage } from '../foundation/records';
import { decodeMentions, type MentionMember, type MentionRole } from './mentions';

export interface SearchResult {
  message: ChannelMessage;
  excerpt: string;
}

export interface SearchPage {
  results: SearchResult[];
  cursor: string | null;
}

export interface ExcerptContext {
  members: readonly MentionMember[];
  roles: readonly MentionRole[];
  locale: Locale;
}

function isMessage(value: unknown): value is ChannelMessage {
  return !!value && typeof value === 'object' && typeof (value as { id?: unknown }).id === 'string';
}

export function pinsOf(answer: PinsAnswer | null | undefined): ChannelMessage[] {
  const list = Array.isArray(answer) ? answer : Array.isArray(answer?.messages) ? answer.messages : Array.isArray(answer?.items) ? answer.items : [];
  return list.filter(isMessage);
}

/** Decoded, trimmed content cut to `keep` characters plus "..." when longer than `max`; else the attachment or empty text. */
export function messagePreview(message: ChannelMessage, keep: number, max: number, ctx: ExcerptContext): string {
  const text = decodeMentions(message.content ?? '', ctx.members, ctx.roles, ctx.locale).text.trim();
  if (text) {
    const chars = Array.from(text);
    return chars.length > max ? `${chars.slice(0, keep).join('')}...` : text;
  }
  const files = Array.isArray(message.attachments) ? message.attachments.length : 0;
  if (files > 0) return translate(ctx.locale, 'chat.attachmentCount', { count: files });
  return translate(ctx.locale, 'chat.contentUnavailable');
}

export const searchExcerpt = (message: ChannelMessage, ctx: ExcerptContext) => messagePreview(message, 177, 180, ctx);
export const pinPreview = (message: ChannelMessage, ctx: ExcerptContext) => messagePreview(message, 157, 160, ctx);

export function searchPageOf(answer: MessageSearchAnswer | null | undefined, ctx: ExcerptContext): SearchPage {
  let list: unknown[] = [];
  let cursor: string | null = null;
  if (Array.isArray(answer)) list = answer;
  else if (answer && typeof answer === 'object') {
    list = answer.results ?? answer.messages ?? answer.items ?? [];
    if (!Array.isArray(list)) list = [];
    const next = [answer.nextCursor, answer.beforeMessageId, answer.cursor].find((c) => typeof c === 'string' && c);
    cursor = typeof next === 'string' ? next : null;
  }
  const results: SearchResult[] = [];
  for (const item of list) {
    const entry = item as { message?: unknown; excerpt?: unknown };
    const message = entry && typeof entry === 'object' && 'message' in entry ? entry.message : item;
    if (!isMessage(message)) continue;
    const given = typeof entry.excerpt === 'string' && entry.excerpt.trim() ? entry.excerpt : null;
    results.push({ message, excerpt: given ? decodeMentions(given, ctx.members, ctx.roles, ctx.locale).text : searchExcerpt(message, ctx) });
  }
  return { results, cursor };
}

/** Appends a next page's results that are not listed yet. */
export function appendResults(list: readonly SearchResult[], more: readonly SearchResult[]): SearchResult[] {
  const known = new Set(list.map((r) => r.message.id));
  return [...list, ...more.filter((r) => !known.has(r.message.id) && known.add(r.message.id))];
}

const PANEL_TIME: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' };

/** Day, short month, hour and minute; null when the time cannot be read. */
export function panelTime(value: string | null | undefined, locale: Locale): string | null {
  if (!value || Number.isNaN(new Date(value).getTime())) return null;
  return formatDateTime(value, PANEL_TIME, locale);
}
