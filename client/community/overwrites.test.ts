import { describe, expect, it } from 'vitest';
import type { PermissionOverwrite } from '../foundation/api/types';
import {
  addTargetRule,
  cyclePill,
  pillState,
  quickEditorRules,
  quickRulesToSend,
  retarget,
  tabRulesToSend,
  toggleInRow,
  type EditableRule,
} from './overwrites';

const rule = (allow: string[], deny: string[]): EditableRule => ({
  key: 'k',
  targetType: 'Role',
  targetRoleId: 'r1',
  targetUserId: null,
  allowPermissions: allow,
  denyPermissions: deny,
});

describe('overwrite editor states', () => {
  it('a settings pill goes neutral, allow, deny and back to neutral', () => {
    const seen: string[] = [];
    let current = rule(['Speak'], ['Connect']);
    for (let press = 0; press < 3; press += 1) {
      current = cyclePill(current, 'ViewChannel');
      seen.push(pillState(current, 'ViewChannel'));
      // allow and deny never hold the same permission, and other permissions are untouched
      expect(current.allowPermissions.filter((p) => current.denyPermissions.includes(p))).toEqual([]);
      expect(pillState(current, 'Speak')).toBe('allow');
      expect(pillState(current, 'Connect')).toBe('deny');
    }
    expect(seen).toEqual(['allow', 'deny', 'neutral']);
  });

  it.each([
    ['allow a neutral permission', [], [], 'allow', [['ViewChannel'], []]],
    ['deny a neutral permission', [], [], 'deny', [[], ['ViewChannel']]],
    ['press allow again to clear it', ['ViewChannel'], [], 'allow', [[], []]],
    ['allow a denied permission moves it over', [], ['ViewChannel'], 'allow', [['ViewChannel'], []]],
    ['deny an allowed permission moves it over', ['ViewChannel'], [], 'deny', [[], ['ViewChannel']]],
  ] as const)('quick editor: %s', (_, allow, deny, row, [expectedAllow, expectedDeny]) => {
    const next = toggleInRow(rule([...allow], [...deny]), 'ViewChannel', row);
    expect([next.allowPermissions, next.denyPermissions]).toEqual([expectedAllow, expectedDeny]);
  });

  it('quick editor rows: the everyone rule first (fresh when none was loaded), then the others in order', () => {
    const loaded: PermissionOverwrite[] = [
      { id: 'o1', targetType: 'Member', targetRoleId: null, targetUserId: 'u1', allowPermissions: [], denyPermissions: ['Speak'] },
      { id: 'o2', targetType: 'Everyone', targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: ['ViewChannel'] },
    ];
    expect(quickEditorRules(loaded).map((r) => r.key)).toEqual(['o2', 'o1']);
    expect(quickEditorRules([loaded[0]!]).map((r) => r.key)).toEqual(['everyone', 'o1']);
  });

  it('adding a rule for a target that has one changes nothing; new rules go last', () => {
    const rules = quickEditorRules([]);
    const withRole = addTargetRule(rules, { roleId: 'r1' });
    expect(withRole.map((r) => r.key)).toEqual(['everyone', 'role:r1']);
    expect(addTargetRule(withRole, { roleId: 'r1' })).toEqual(withRole);
    expect(addTargetRule(withRole, { userId: 'u1' }).map((r) => r.key)).toEqual(['everyone', 'role:r1', 'member:u1']);
  });

  it('the quick editor sends only rules with something set, the tab sends all; neither sends keys', () => {
    const rules = [...addTargetRule(quickEditorRules([]), { roleId: 'r1' }), rule(['Speak'], [])];
    expect(quickRulesToSend(quickEditorRules([]))).toEqual([]);
    expect(quickRulesToSend(rules)).toEqual([
      { targetType: 'Role', targetRoleId: 'r1', targetUserId: null, allowPermissions: ['Speak'], denyPermissions: [] },
    ]);
    expect(tabRulesToSend(rules)).toHaveLength(3);
    expect(tabRulesToSend(rules).some((r) => 'key' in r)).toBe(false);
  });

  it.each([
    ['Role', 'r1', null],
    ['Member', null, 'u1'],
    ['Everyone', null, null],
  ] as const)('switching the target type to %s picks the first target', (type, roleId, userId) => {
    const next = retarget(rule(['Speak'], []), type, 'r1', 'u1');
    expect([next.targetType, next.targetRoleId, next.targetUserId, next.allowPermissions]).toEqual([type, roleId, userId, ['Speak']]);
  });
});
