// Slash commands typed at the start of the composer: the picker query, filtering,
// applying a picked command and resolving what the text names.
import { compareText, currentLocale, type Locale } from '../foundation/i18n';
import type { SlashCommand } from '../foundation/records';

export interface CommandQuery {
  query: string;
  /** The command word (after "/"), end exclusive. */
  start: number;
  end: number;
}

/** The command word under the caret when the text starts with "/". */
export function findCommandQuery(text: string, caret: number | null): CommandQuery | null {
  if (caret == null) return null;
  const slash = text.search(/\S/);
  if (slash < 0 || text[slash] !== '/') return null;
  const start = slash + 1;
  const gap = text.slice(start).search(/\s/);
  const end = gap < 0 ? text.length : start + gap;
  if (caret < start || caret > end) return null;
  return { query: text.slice(start, caret).trim().toLowerCase(), start, end };
}

const lower = (value: string | null | undefined) => (value ?? '').toLowerCase();

export function filterCommands(commands: readonly SlashCommand[], query: string, locale: Locale = currentLocale()): SlashCommand[] {
  const q = query.trim().toLowerCase();
  const matching = q
    ? commands.filter((c) => lower(c.name).includes(q) || lower(c.description).includes(q) || lower(c.botDisplayName).includes(q))
    : [...commands];
  return matching
    .sort((a, b) => {
      const aStarts = q !== '' && lower(a.name).startsWith(q);
      const bStarts = q !== '' && lower(b.name).startsWith(q);
      if (aStarts !== bStarts) return aStarts ? -1 : 1;
      return compareText(a.name, b.name, locale) || compareText(a.botDisplayName ?? '', b.botDisplayName ?? '', locale);
    })
    .slice(0, 8);
}

/** Puts the command's name in place of the typed word; the caret lands one past the name. */
export function applyCommand(text: string, word: CommandQuery, command: Pick<SlashCommand, 'name'>): { text: string; caret: number } {
  const before = text.slice(0, word.start);
  const after = text.slice(word.end);
  const nameEnd = word.start + command.name.length;
  if (after === '') return { text: `${before}${command.name} `, caret: nameEnd + 1 };
  if (!/^\s/.test(after)) return { text: `${before}${command.name} ${after}`, caret: nameEnd + 1 };
  return { text: before + command.name + after, caret: nameEnd + 1 };
}

export interface ParsedCommand {
  slashMode: boolean;
  /** Lower-cased word after "/", or null. */
  name: string | null;
  args: string;
}

export function parseCommand(text: string): ParsedCommand {
  const trimmed = text.replace(/^\s+/, '');
  if (!trimmed.startsWith('/')) return { slashMode: false, name: null, args: '' };
  const rest = trimmed.slice(1);
  const gap = rest.search(/\s/);
  const word = (gap < 0 ? rest : rest.slice(0, gap)).trim().toLowerCase();
  return { slashMode: true, name: word || null, args: gap < 0 ? '' : rest.slice(gap).trim() };
}

export interface CommandResolution {
  exactMatches: SlashCommand[];
  resolved: SlashCommand | null;
}

export function resolveCommand(parsed: ParsedCommand, commands: readonly SlashCommand[], pickedId: string | null): CommandResolution {
  if (!parsed.slashMode || !parsed.name) return { exactMatches: [], resolved: null };
  const exactMatches = commands.filter((c) => lower(c.name) === parsed.name);
  const picked = pickedId ? commands.find((c) => c.id === pickedId) : undefined;
  if (picked && lower(picked.name) === parsed.name) return { exactMatches, resolved: picked };
  return { exactMatches, resolved: exactMatches.length === 1 ? exactMatches[0] : null };
}

export function commandSyntax(command: Pick<SlashCommand, 'name' | 'options'>): string {
  const options = (command.options ?? []).map((o) => (o.required ? ` <${o.name}>` : ` [${o.name}]`)).join('');
  return `/${command.name}${options}`;
}
