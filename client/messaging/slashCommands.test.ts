import { describe, expect, it } from 'vitest';
import type { SlashCommand } from '../foundation/records';
import { applyCommand, commandSyntax, filterCommands, findCommandQuery, parseCommand, resolveCommand } from './slashCommands';

const command = (id: string, name: string, botDisplayName: string, description = ''): SlashCommand => ({
  id,
  name,
  description,
  botDisplayName,
  botAvatarUrl: null,
  options: [
    { name: 'sides', required: true },
    { name: 'times', required: false },
  ],
});
const commands = [command('r1', 'roll', 'Dice'), command('r2', 'roll', 'Games'), command('p', 'poll', 'Votes', 'Start a roll call'), command('h', 'help', 'Dice')];

describe('slash commands', () => {
  it.each([
    ['/ro', 3, { query: 'ro', start: 1, end: 3 }],
    ['  /Roll 6', 5, { query: 'ro', start: 3, end: 7 }],
    ['/roll 6', 6, null],
    ['hi /roll', 8, null],
    ['/roll', null, null],
  ])('query of %j at %s', (text, caret, query) => {
    expect(findCommandQuery(text, caret)).toEqual(query);
  });

  it('filters by name, description or bot, name matches first, at most 8', () => {
    expect(filterCommands(commands, 'ro', 'en').map((c) => c.id)).toEqual(['r1', 'r2', 'p']);
    expect(filterCommands(commands, '', 'en').map((c) => c.id)).toEqual(['h', 'p', 'r1', 'r2']);
    expect(filterCommands(Array.from({ length: 12 }, (_, i) => command(`c${i}`, `c${i}`, 'B')), '', 'en')).toHaveLength(8);
  });

  it.each([
    ['/ro', { start: 1, end: 3 }, { text: '/roll ', caret: 6 }],
    ['/rox6', { start: 1, end: 5 }, { text: '/roll ', caret: 6 }],
    ['/ro 6', { start: 1, end: 3 }, { text: '/roll 6', caret: 6 }],
  ])('applying to %j', (text, word, expected) => {
    expect(applyCommand(text, { query: '', ...word }, { name: 'roll' })).toEqual(expected);
  });

  it('resolves the picked command, the only exact match, or nothing when ambiguous', () => {
    const parsed = parseCommand('  /ROLL 6 twice ');
    expect(parsed).toEqual({ slashMode: true, name: 'roll', args: '6 twice' });
    expect(resolveCommand(parsed, commands, null)).toMatchObject({ resolved: null, exactMatches: [{ id: 'r1' }, { id: 'r2' }] });
    expect(resolveCommand(parsed, commands, 'r2').resolved?.id).toBe('r2');
    expect(resolveCommand(parseCommand('/poll'), commands, 'r2').resolved?.id).toBe('p');
    expect(resolveCommand(parseCommand('/nothing here'), commands, null).resolved).toBeNull();
    expect(parseCommand('hello /roll').slashMode).toBe(false);
    expect(commandSyntax(commands[0])).toBe('/roll <sides> [times]');
  });
});
