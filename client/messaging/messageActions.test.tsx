// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { HubConnection } from '@microsoft/signalr';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setRestBaseUrl } from '../foundation/api/base';
import { registerEventHandlers } from '../foundation/hub/handlers';
import type { Role } from '../foundation/records';
import { restoreSessionUser, useAuthStore } from '../foundation/session/store';
import { useSettingsStore } from '../foundation/settings/store';
import { useToastStore } from '../foundation/shell/toastStore';
import { useChannelMessageStore, useComposerHandoff, useConversationStore, useServerStore } from '../foundation/stores';
import { member, message } from '../testing/fixtures';
import { makeToken, startLocalService, type LocalService } from '../testing/localService';
import { followEditedMessageDeletion } from './editHandoff';
import { MessageEditor } from './MessageEditor';
import { deleteMessageAfterConfirm, reportMessage, saveMessageEdit } from './messageActions';
import { reportBody, rowActions, type RowAction } from './rowActionRules';
import { useMessageEditState } from './rowExtensions';

const ME = '11111111-1111-4111-8111-111111111111';
const BO = '22222222-2222-4222-8222-222222222222';
const MODS = '33333333-3333-4333-8333-333333333333';
const mods: Role = {
  id: MODS,
  name: 'mods',
  colorHex: null,
  position: 2,
  isSystemDefault: false,
  displaySeparately: false,
  mentionable: true,
  permissions: [],
} as unknown as Role;

let service: LocalService;
const handlers = new Map<string, (payload: unknown) => void>();
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: () => undefined, leaveChannel: () => undefined },
  () => true,
);
const stopFollowing = followEditedMessageDeletion();

beforeAll(async () => {
  service = await startLocalService();
  setRestBaseUrl(`${service.origin}/api`);
});
afterAll(async () => {
  stopFollowing();
  await service.close();
});
beforeEach(() => {
  localStorage.setItem('accessToken', makeToken(3600, ME));
  localStorage.setItem('refreshToken', 'refresh');
  localStorage.setItem('user', JSON.stringify({ id: ME }));
  useAuthStore.setState({ user: restoreSessionUser({ id: ME }), isAuthenticated: true });
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
  useChannelMessageStore.getState().reset();
  useConversationStore.getState().reset();
  useServerStore.getState().reset();
  useMessageEditState.getState().endEdit();
  useComposerHandoff.setState({ pending: {} });
  service.requests.length = 0;
});
afterEach(cleanup);

const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.message]);

describe('the actions a row offers', () => {
  const none: RowAction[] = [];
  it.each([
    // kind, own, manages messages, adds reactions, deleted → actions
    ['channel', true, false, true, false, ['reply', 'react', 'edit', 'delete']],
    ['channel', false, false, true, false, ['reply', 'react', 'report']],
    ['channel', false, true, true, false, ['reply', 'pin', 'react', 'report']],
    ['channel', true, true, false, false, ['reply', 'pin', 'edit', 'delete']],
    ['channel', false, false, false, false, ['reply', 'report']],
    ['channel', false, true, true, true, none],
    ['conversation', true, false, true, false, ['react', 'edit', 'delete']],
    ['conversation', false, false, true, false, ['react', 'report']],
    ['conversation', false, true, true, false, ['react', 'report']],
    ['conversation', true, false, true, true, none],
  ] as const)('%s, own %s, manages %s, reacts %s, deleted %s', (kind, own, canManageMessages, canAddReactions, isDeleted, expected) => {
    expect(rowActions({ kind, own, canManageMessages, canAddReactions, isDeleted })).toEqual(expected);
  });
});

describe('reporting', () => {
  it.each([
    ['only spaces', '   ', null],
    ['a reason', '  spam links  ', 'spam links'],
    ['too long', 'x'.repeat(600), 'x'.repeat(500)],
  ])('the body of %s', (_name, typed, reason) => {
    expect(reportBody(typed)).toEqual({ reason });
  });

  it.each([
    ['channel', message('m1', { authorId: BO }), '/api/channels/c1/messages/m1/report'],
    ['conversation', { ...message('m2', { authorId: BO }), channelId: undefined, conversationId: 'd1' }, '/api/conversations/d1/messages/m2/report'],
  ])('a %s report: sent, sent before, refused', async (_kind, target, path) => {
    const answers = [{ status: 204 }, { status: 409, body: { code: 'messages.report_already_exists', message: 'x' } }, { status: 500, body: {} }];
    service.handle(() => answers.shift()!);
    const msg = target as Parameters<typeof reportMessage>[0];
    expect(await reportMessage(msg, '  ')).toBe(true);
    expect(await reportMessage(msg, 'again')).toBe(true);
    expect(await reportMessage(msg, 'third')).toBe(false);
    expect(service.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['POST', path, { reason: null }],
      ['POST', path, { reason: 'again' }],
      ['POST', path, { reason: 'third' }],
    ]);
    expect(toasts()).toEqual([
      ['success', 'Message reported'],
      ['info', 'You already reported this message'],
      ['error', 'The message could not be reported.'],
    ]);
  });
});

describe('deleting', () => {
  it.each([
    ['declined', false, 204, [], true],
    ['confirmed', true, 204, [['DELETE', '/api/channels/c1/messages/m1']], false],
    ['refused by the service', true, 403, [['DELETE', '/api/channels/c1/messages/m1']], true],
  ] as const)('%s', async (_name, confirmed, status, requests, stays) => {
    useChannelMessageStore.getState().setMessages('c1', [message('m1', { authorId: ME })], false, 'm1');
    vi.spyOn(window, 'confirm').mockReturnValue(confirmed);
    service.handle(() => (status === 204 ? { status } : { status, body: { code: 'messages.operation_forbidden', message: 'no' } }));
    expect(await deleteMessageAfterConfirm(message('m1', { authorId: ME }))).toBe(!stays);
    expect(window.confirm).toHaveBeenCalledWith('Do you want to delete this message?');
    expect(service.requests.map((r) => [r.method, r.url])).toEqual(requests);
    expect(useChannelMessageStore.getState().messages.c1.has('m1')).toBe(stays);
    expect(toasts().length).toBe(status === 403 ? 1 : 0);
  });
});

describe('editing in place', () => {
  const stored = message('m1', { authorId: ME, content: `hi <@${BO}> and <@&${MODS}>` });

  function startEditing() {
    useServerStore.setState({ members: { s1: [member(BO, { username: 'bo', displayName: 'Bo' })] }, roles: { s1: [mods] } });
    useChannelMessageStore.getState().setMessages('c1', [stored], false, 'm1');
    useMessageEditState.getState().startEdit('m1', 'c1');
    render(<MessageEditor message={stored} serverId="s1" />);
    return screen.getByRole('textbox') as HTMLTextAreaElement;
  }

  it('shows mentions by name and sends them back as tokens; the answer replaces the message', async () => {
    service.handle((r) => ({ status: 200, body: { ...stored, content: (r.body as { content: string }).content, editedAt: '2026-01-01T11:00:00.000Z' } }));
    const input = startEditing();
    expect(input.value).toBe('hi @Bo and @mods');
    const next = `${input.value}, thanks`;
    fireEvent.change(input, { target: { value: next, selectionStart: next.length } });
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
      await vi.waitFor(() => expect(useMessageEditState.getState().editingMessageId).toBeNull());
    });
    expect(service.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['PATCH', '/api/channels/c1/messages/m1', { content: `hi <@${BO}> and <@&${MODS}>, thanks` }],
    ]);
    const saved = useChannelMessageStore.getState().messages.c1.get('m1');
    expect(saved?.content).toBe(`hi <@${BO}> and <@&${MODS}>, thanks`);
    expect(saved?.editedAt).toBe('2026-01-01T11:00:00.000Z');
  });

  it('an unchanged text sends nothing; a refused edit stays open with its text', async () => {
    expect(await saveMessageEdit(stored, `  ${stored.content} `)).toBe(true);
    expect(service.requests).toHaveLength(0);

    service.handle(() => ({ status: 500, body: {} }));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const input = startEditing();
    fireEvent.change(input, { target: { value: 'hi @Bo here', selectionStart: 11 } });
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
      await vi.waitFor(() => expect(toasts()).toEqual([['error', 'The message could not be edited.']]));
    });
    expect(useMessageEditState.getState().editingMessageId).toBe('m1');
    expect(input.value).toBe('hi @Bo here');
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(useMessageEditState.getState().editingMessageId).toBeNull();
  });

  it.each([
    ['channel', 'c1', 'MessageDeleted', { channelId: 'c1', messageId: 'm1' }],
    ['conversation', 'd1', 'ConversationMessageDeleted', { conversationId: 'd1', messageId: 'm1' }],
  ])('a %s message deleted by someone else ends the edit; the typed text moves to the composer', (_kind, containerId, event, payload) => {
    const input = startEditing();
    if (containerId === 'd1') {
      const { channelId: _channel, ...rest } = stored;
      useConversationStore.getState().setMessages('d1', [{ ...rest, conversationId: 'd1' }], false, 'm1');
      useMessageEditState.getState().startEdit('m1', 'd1');
    }
    fireEvent.change(input, { target: { value: 'hi @Bo, rewritten', selectionStart: 17 } });
    act(() => handlers.get(event)!(payload));
    expect(useMessageEditState.getState().editingMessageId).toBeNull();
    expect(useComposerHandoff.getState().pending).toEqual({ [containerId]: `hi <@${BO}>, rewritten` });
    expect(toasts()).toEqual([['info', 'The message you were editing was deleted. Your text was moved to the message box.']]);
  });

  it('a reloaded window without the message is no deletion', () => {
    startEditing();
    act(() => useChannelMessageStore.getState().setMessages('c1', [message('m7'), message('m8')], false, 'm7'));
    expect(useMessageEditState.getState().editingMessageId).toBe('m1');
  });
});
