import { beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../foundation/settings/store';
import { member } from '../testing/fixtures';
import type { Role } from '../foundation/records';
import {
  buildSuggestions,
  decodeMentions,
  encodeMentions,
  findMentionQuery,
  insertSuggestion,
  rebaseMentions,
  splitMentionParts,
} from './mentions';

const U1 = '11111111-1111-4111-8111-111111111111';
const U2 = '22222222-2222-4222-8222-222222222222';
const R1 = 'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa';
const R2 = 'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb';

function role(id: string, name: string, over: Partial<Role> = {}): Role {
  return { id, name, colorHex: null, permissions: [], position: 1, isSystemDefault: false, displaySeparately: false, mentionable: true, ...over };
}

const roles = [role(R1, 'Mods', { colorHex: '#ff8800', position: 5 }), role(R2, 'Crew', { position: 2 })];
const members = [
  member(U1, { username: 'ada', displayName: 'Ada Byron', nickname: 'Countess', roleIds: [R1] }),
  member(U2, { username: 'bob', displayName: 'Bob', nickname: null }),
];

beforeEach(() => useSettingsStore.setState({ localePreference: 'en' }));

describe('decode and encode', () => {
  it.each([
    ['user and role', `hi <@${U1}> and <@&${R1}>!`, 'hi @Countess and @Mods!'],
    ['unknown user gets the fallback label', `<@${'c'.repeat(8)}-cccc-4ccc-8ccc-cccccccccccc>`, '@mention'],
    ['unknown role', `<@&${'d'.repeat(8)}-dddd-4ddd-8ddd-dddddddddddd>`, '@role'],
    ['35-character id stays literal', `<@&${R1.slice(1)}>`, `<@&${R1.slice(1)}>`],
    ['37-character id stays literal', `<@${U1}1>`, `<@${U1}1>`],
    ['upper-case hex is a token', `<@${R1.toUpperCase()}>`, '@mention'],
  ])('%s', (_name, encoded, display) => {
    const decoded = decodeMentions(encoded, members, roles, 'en');
    expect(decoded.text).toBe(display);
    // Every token survives the round trip, known or not.
    expect(encodeMentions(decoded.text, decoded.mentions)).toBe(encoded);
  });

  it('encode skips overlapping and out-of-range ranges', () => {
    const text = '@Bob @Mods';
    const ranges = [
      { id: U2, type: 'user' as const, label: 'Bob', start: 0, end: 4 },
      { id: R1, type: 'role' as const, label: 'Mods', start: 2, end: 6 },
      { id: R2, type: 'role' as const, label: 'Crew', start: 8, end: 20 },
    ];
    expect(encodeMentions(text, ranges)).toBe(`<@${U2}> @Mods`);
  });

  it('splits into parts with one running counter and member colours', () => {
    const parts = splitMentionParts(`a <@${U1}> b <@&${R2}>`, members, roles, 'en');
    expect(parts.map((p) => p.key)).toEqual(['text:0', 'mention:1', 'text:2', 'mention:3']);
    expect(parts[1]).toMatchObject({ mentionType: 'user', label: 'Countess', colorHex: '#ff8800' });
    expect(parts[3]).toMatchObject({ mentionType: 'role', label: 'Crew', colorHex: null });
  });
});

describe('editing keeps ranges in step', () => {
  const start = decodeMentions(`x <@${U2}> y`, members, roles, 'en'); // "x @Bob y"
  it.each([
    ['typing before the mention moves it', 'ab@Bob y'.replace('ab', 'xx '), [{ start: 3, end: 7 }]],
    ['typing after the mention keeps it', 'x @Bob yz', [{ start: 2, end: 6 }]],
    ['deleting a letter inside drops it', 'x @Bo y', []],
    ['typing right after the label keeps it', 'x @Bobz y', [{ start: 2, end: 6 }]],
  ])('%s', (_name, next, expected) => {
    const ranges = rebaseMentions(start.text, next, start.mentions);
    expect(ranges.map(({ start: s, end }) => ({ start: s, end }))).toEqual(expected);
  });

  it('a mention turned into plain text leaves no token', () => {
    const ranges = rebaseMentions(start.text, 'x @Bo y', start.mentions);
    expect(encodeMentions('x @Bo y', ranges)).toBe('x @Bo y');
  });
});

describe('mention query and suggestions', () => {
  it.each([
    ['after a letter', 'mail@b', null],
    ['at the start', '@b', 'b'],
    ['after an opening parenthesis', 'see (@b', 'b'],
    ['after a bracket', '[@', ''],
    ['across whitespace', '@bo b', null],
  ])('%s', (_name, text, query) => {
    expect(findMentionQuery(text, text.length)?.query ?? null).toBe(query);
  });

  it('no caret means no query', () => expect(findMentionQuery('@b', null)).toBeNull());

  it('a bare @ lists only roles; a query lists users first', () => {
    expect(buildSuggestions('', members, roles, null, 'en').map((s) => s.key)).toEqual(['roles']);
    const sections = buildSuggestions('c', members, roles, null, 'en');
    expect(sections.map((s) => [s.key, s.items.map((i) => i.label)])).toEqual([
      ['users', ['Countess']],
      ['roles', ['Crew']],
    ]);
  });

  it('never offers the signed-in user, muted mentions, the default role or unmentionable roles', () => {
    const list = [...members, member('u-off', { username: 'bobby', mentionsEnabled: false })];
    const roleList = [...roles, role('r-def', 'bots', { isSystemDefault: true }), role('r-no', 'bob-team', { mentionable: false })];
    const sections = buildSuggestions('b', list, roleList, U2, 'en');
    expect(sections.flatMap((s) => s.items.map((i) => i.id))).toEqual([]);
  });

  it('caps users at 8 and roles at 5 with a query, 8 without', () => {
    const many = Array.from({ length: 12 }, (_, i) => member(`m${i}`, { username: `zed${i}`, displayName: `Zed ${i}` }));
    const manyRoles = Array.from({ length: 12 }, (_, i) => role(`r${i}`, `zone ${i}`, { position: i }));
    const withQuery = buildSuggestions('z', many, manyRoles, null, 'en');
    expect(withQuery.map((s) => s.items.length)).toEqual([8, 5]);
    expect(withQuery[1].items[0].label).toBe('zone 11');
    expect(buildSuggestions('', many, manyRoles, null, 'en')[0].items).toHaveLength(8);
  });

  it('lower-cases under Turkish rules', () => {
    const list = [member('i1', { username: 'x1', displayName: 'İpek' }), member('i2', { username: 'x2', displayName: 'Irmak' })];
    expect(buildSuggestions('i', list, [], null, 'tr').flatMap((s) => s.items.map((i) => i.label))).toEqual(['İpek']);
    expect(buildSuggestions('ı', list, [], null, 'tr').flatMap((s) => s.items.map((i) => i.label))).toEqual(['Irmak']);
  });

  it('applying a suggestion replaces the query, shifts later ranges and encodes to tokens', () => {
    const decoded = decodeMentions(`hey @c and <@&${R2}>`, members, roles, 'en'); // caret after "@c"
    const query = findMentionQuery(decoded.text, 6)!;
    const item = buildSuggestions(query.query, members, roles, null, 'en')[0].items[0];
    const edit = insertSuggestion(decoded.text, decoded.mentions, query, item);
    expect(edit.text).toBe('hey @Countess  and @Crew');
    expect(edit.caret).toBe(14);
    expect(encodeMentions(edit.text, edit.mentions)).toBe(`hey <@${U1}>  and <@&${R2}>`);
  });
});
