// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi, serverApi } from '../../foundation/api';
import type { Reaction } from '../../foundation/records';
import { message } from '../../testing/fixtures';
import { useReactionPickerStore } from './pickerStore';
import { ChannelReactionBar, ConversationReactionBar } from './scopedBars';

const thumbs = (count: number, mine = false): Reaction => ({ key: '👍', kind: 'unicode', unicodeEmoji: '👍', customEmoji: null, count, reactedByCurrentUser: mine });
const flags = (over: Partial<{ canAddReactions: boolean; canManageReactions: boolean }> = {}) => ({
  canManageMessages: false,
  canAddReactions: true,
  canManageReactions: false,
  ...over,
});

beforeEach(() => {
  vi.restoreAllMocks();
  useReactionPickerStore.getState().close();
});
afterEach(cleanup);

describe('the add button', () => {
  it.each([
    ['a channel message without reactions: none (the row action opens the picker)', () => <ChannelReactionBar message={message('m1', { reactions: [] })} serverId="s1" flags={flags()} />, 0],
    ['a conversation message without reactions: shown', () => <ConversationReactionBar conversationId="d1" messageId="m1" reactions={[]} canAdd />, 1],
    ['a channel message with reactions: shown', () => <ChannelReactionBar message={message('m1', { reactions: [thumbs(1)] })} serverId="s1" flags={flags()} />, 1],
    ['a count of zero is no reaction', () => <ChannelReactionBar message={message('m1', { reactions: [thumbs(0)] })} serverId="s1" flags={flags()} />, 0],
    ['without AddReactions: none', () => <ChannelReactionBar message={message('m1', { reactions: [thumbs(2)] })} serverId="s1" flags={flags({ canAddReactions: false })} />, 0],
  ])('%s', (_name, draw, buttons) => {
    render(draw());
    expect(screen.queryAllByRole('button', { name: 'Tepki ekle' })).toHaveLength(buttons);
  });

  it('the row action opens the picker with the built-in emoji and a failed custom list leaves its section empty', async () => {
    vi.spyOn(serverApi, 'getEmojis').mockRejectedValue(new Error('not here'));
    render(<ChannelReactionBar message={message('m1', { reactions: [] })} serverId="s1" flags={flags()} />);
    useReactionPickerStore.getState().open('m1');
    expect(await screen.findAllByRole('button', { name: /^React with / })).toHaveLength(48);
    await screen.findByText('This server has no custom emojis yet.');
    fireEvent.keyDown(document, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('the details dialog', () => {
  const details = {
    reactions: [
      {
        key: '👍',
        kind: 'unicode' as const,
        unicodeEmoji: '👍',
        customEmoji: null,
        users: [
          { userId: 'u2', displayName: 'Bob', username: 'bob', avatarUrl: null, isCurrentUser: false },
          { userId: 'me', displayName: 'Me', username: 'me', avatarUrl: null, isCurrentUser: true },
        ],
      },
    ],
  };

  it.each([
    ['a member who may not manage: own removal only', false, 0, 0],
    ['a moderator: clear all and a remove icon on the other row', true, 1, 1],
  ])('%s', async (_name, canManage, clearButtons, otherRemovals) => {
    vi.spyOn(messageApi, 'getReactionDetails').mockResolvedValue(details);
    render(<ChannelReactionBar message={message('m1', { reactions: [thumbs(2, true)] })} serverId="s1" flags={flags({ canManageReactions: canManage })} />);
    fireEvent.click(screen.getByRole('button', { name: '👍 tepkisini görüntüle' }));
    await screen.findByText('@bob');
    expect(screen.getByRole('button', { name: 'Remove my reaction' })).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Remove' })).toHaveLength(1);
    expect(screen.queryAllByRole('button', { name: 'Clear all reactions' })).toHaveLength(clearButtons);
    expect(screen.queryAllByRole('button', { name: 'Remove @bob' })).toHaveLength(otherRemovals);
  });
});
