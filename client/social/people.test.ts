import { describe, expect, it } from 'vitest';
import type { ConversationSummary, FriendEntry, ServerSummary } from '../foundation/records';
import type { DirectContact } from '../foundation/shell/workspaceStore';
import { availableFriends, contactOf, conversationTitle, inviteCodeOf, selectedPerson, sharedServerLabel, sharedServersByUser } from './people';
import { isValidInviteCode as isAcceptedInviteCode } from '../foundation/api/inviteCodes';

const server = (id: string, name: string): ServerSummary => ({
  id,
  name,
  ownerId: 'x',
  iconUrl: null,
  backgroundUrl: null,
  memberCount: 3,
  createdAt: '2026-01-01T00:00:00.000Z',
  currentUserPermissions: [],
});
const friend = (userId: string, displayName: string, status: string, directConversationId: string | null = null): FriendEntry => ({
  userId,
  username: displayName.toLowerCase(),
  displayName,
  avatarUrl: null,
  status,
  directConversationId,
  friendsSince: '2026-02-01T00:00:00.000Z',
});
const member = (userId: string) => ({ userId });

describe('available friends', () => {
  const servers = [server('s1', 'Zeta'), server('s2', 'alpha'), server('s3', 'Mid'), server('s4', 'Unloaded')];
  // s4's member list is not loaded; s9 is loaded but no longer in the server list.
  const members = {
    s1: [member('ann'), member('bob')],
    s2: [member('ann'), member('ann')],
    s3: [member('ann')],
    s9: [member('bob')],
  };
  const shared = sharedServersByUser(servers, members, 'en');

  it('shares only listed servers with loaded members, once each, sorted by collation', () => {
    expect(shared.get('ann')!.map((s) => s.name)).toEqual(['alpha', 'Mid', 'Zeta']);
    expect(shared.get('bob')!.map((s) => s.id)).toEqual(['s1']);
    expect(shared.get('cat')).toBeUndefined();
  });

  it('labels shared servers in fixed Turkish', () => {
    expect(sharedServerLabel([])).toBe('Ortak sunucu yok');
    expect(sharedServerLabel([server('a', 'A')])).toBe('A');
    expect(sharedServerLabel([server('a', 'A'), server('b', 'B')])).toBe('A ve B');
    expect(sharedServerLabel(shared.get('ann')!)).toBe('alpha, Mid +1');
  });

  it('orders by presence, then by name, with normalised status', () => {
    const list = availableFriends(
      [friend('d', 'Dora', 'offline'), friend('ann', 'ann', 'idle'), friend('c', 'Cem', 'weird'), friend('bob', 'Bob', 'online'), friend('e', 'Ada', 'dnd'), friend('f', 'Bea', 'online')],
      shared,
      'en',
    );
    expect(list.map((f) => `${f.displayName}:${f.status}`)).toEqual(['Bea:online', 'Bob:online', 'ann:idle', 'Ada:dnd', 'Cem:offline', 'Dora:offline']);
    expect(list.find((f) => f.userId === 'ann')).toMatchObject({ isFriend: true, sharedServerLabel: 'alpha, Mid +1' });
  });
});

describe('selected person', () => {
  const shared = new Map<string, ServerSummary[]>();
  const friends = availableFriends([friend('bob', 'Bob', 'online', 'dm-bob')], shared, 'en');
  const stranger: DirectContact = contactOf({ userId: 'eve', username: 'eve', displayName: 'Eve', avatarUrl: null, status: 'online' }, shared, null);
  const draftBob: DirectContact = { ...stranger, userId: 'bob', displayName: 'Bob (draft)' };
  const convo = (type: 'direct' | 'group', ids: string[], id = 'c1'): ConversationSummary => ({
    id,
    type,
    name: null,
    members: ids.map((userId) => ({ userId, username: userId, displayName: userId.toUpperCase(), avatarUrl: null, status: 'online', isOwner: false })),
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: '2026-01-01T00:00:00.000Z',
  });

  it.each([
    ['a draft contact who is a friend shows the friend entry', draftBob, null, 'Bob', true],
    ['a draft contact who is no friend shows the draft', stranger, convo('direct', ['me', 'bob']), 'Eve', false],
    ['a direct conversation shows the other member as friend', null, convo('direct', ['me', 'bob']), 'Bob', true],
    ['a direct conversation with a stranger shows a non-friend contact', null, convo('direct', ['eve', 'me']), 'EVE', false],
    ['a direct conversation with only the user shows its first member', null, convo('direct', ['me']), 'ME', false],
    ['a group shows nobody', null, convo('group', ['me', 'bob', 'eve']), null, null],
    ['nothing selected shows nobody', null, null, null, null],
  ] as const)('%s', (_name, draft, conversation, name, isFriend) => {
    const person = selectedPerson(draft, conversation, 'me', friends, shared);
    expect(person?.displayName ?? null).toBe(name);
    expect(person?.isFriend ?? null).toBe(isFriend);
    if (person && !person.isFriend && !draft) expect(person.directConversationId).toBe('c1');
  });
});

describe('conversation titles and invite messages', () => {
  const m = (name: string) => ({ userId: name, username: name, displayName: name, avatarUrl: null, status: 'online', isOwner: false });
  it.each([
    ['a named group', { type: 'group' as const, name: '  Crew ', members: [m('One')] }, 'Crew'],
    ['an unnamed group takes three names', { type: 'group' as const, name: null, members: [m('One'), m('Two'), m('Three'), m('Four')] }, 'One, Two, Three'],
    ['a blank name falls through', { type: 'direct' as const, name: '   ', members: [m('me'), m('Bob')] }, 'Bob'],
    ['an empty group gets the fallback', { type: 'group' as const, name: null, members: [] }, 'Fallback'],
  ])('%s', (_name, summary, title) => {
    expect(conversationTitle(summary, 'me', 'Fallback')).toBe(title);
  });

  it.each([
    ['parlint-invite:ABC', 'ABC', true],
    ['  parlint-invite:  ABC  ', 'ABC', true],
    ['parlint-invite:   ', null, false],
    ['hello parlint-invite:ABC', null, false],
    ['parlint-invite:../../users/me', '../../users/me', false],
    [`parlint-invite:${'a'.repeat(65)}`, 'a'.repeat(65), false],
    ['parlint-invite:good_code-1', 'good_code-1', true],
  ])('%j carries %j (accepted: %s)', (content, code, accepted) => {
    expect(inviteCodeOf(content)).toBe(code);
    expect(code !== null && isAcceptedInviteCode(code)).toBe(accepted);
  });
});
