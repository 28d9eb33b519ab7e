// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../foundation/settings/store';
import { useToastStore } from '../foundation/shell/toastStore';
import { useChannelMessageStore, useComposerHandoff, useServerStore } from '../foundation/stores';
import { member, message } from '../testing/fixtures';

const BO = '22222222-2222-4222-8222-222222222222';
const sendChannelMessage = vi.fn();
const executeChannelCommand = vi.fn();
vi.mock('./actions', async (original) => ({
  ...(await original<typeof import('./actions')>()),
  sendChannelMessage: (...args: unknown[]) => sendChannelMessage(...args),
  executeChannelCommand: (...args: unknown[]) => executeChannelCommand(...args),
}));
const { Composer } = await import('./Composer');
const { useAttachmentList } = await import('./attachments/useAttachmentList');

/** The composer as the channel panel holds it, with its own attachment list. */
function PanelComposer() {
  return <Composer serverId="s1" channelId="c1" channelName="general" attachmentList={useAttachmentList()} />;
}

function deferred() {
  let settle!: { resolve: (v: unknown) => void; reject: (e: unknown) => void };
  const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}
const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
  useChannelMessageStore.getState().reset();
  useServerStore.setState({
    members: { s1: [member(BO, { username: 'bo', displayName: 'Bo' })] },
    commands: { s1: [{ id: 'cmd1', name: 'shrug', description: '', botDisplayName: 'Parlint', botAvatarUrl: null, options: [] }] },
  });
  useChannelMessageStore.getState().setReplyTarget('c1', message('m1'));
  sendChannelMessage.mockReset();
  executeChannelCommand.mockReset();
});
afterEach(cleanup);

function typeAndSend(text: string) {
  render(<PanelComposer />);
  const input = screen.getByRole('textbox') as HTMLTextAreaElement;
  input.focus();
  fireEvent.change(input, { target: { value: text, selectionStart: text.length } });
  fireEvent.keyDown(input, { key: 'Enter' });
  return input;
}

describe('sending from the composer', () => {
  it.each([
    ['reply, refused', 'hello there', sendChannelMessage, new Error('down'), 'The message could not be sent'],
    ['command, refused', '/shrug hi', executeChannelCommand, new Error('down'), 'The message could not be sent'],
    ['reply, accepted', 'hello there', sendChannelMessage, null, null],
    ['command, accepted', '/shrug hi', executeChannelCommand, null, null],
  ] as const)('%s', async (_case, text, call, failure, toastText) => {
    // Commands take no reply target.
    if (call === executeChannelCommand) useChannelMessageStore.getState().clearReplyTarget('c1');
    const answer = deferred();
    call.mockReturnValue(answer.promise);
    const input = typeAndSend(text);

    // While the request runs the draft is still there and the input is locked.
    expect(call).toHaveBeenCalledTimes(1);
    expect(input.value).toBe(text);
    expect(input.disabled).toBe(true);

    await act(async () => (failure ? answer.reject(failure) : answer.resolve(undefined)));
    await nextFrame();
    expect(input.disabled).toBe(false);
    expect(document.activeElement).toBe(input);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(toastText ? [toastText] : []);
    if (failure) {
      expect(input.value).toBe(text);
      if (call === sendChannelMessage) expect(useChannelMessageStore.getState().replyTargets.c1?.id).toBe('m1');
    } else {
      expect(input.value).toBe('');
      expect(useChannelMessageStore.getState().replyTargets.c1 ?? null).toBeNull();
    }
  });

  it('a refused message keeps its mentions: the next try sends the same tokens', async () => {
    render(<PanelComposer />);
    const input = screen.getByRole('textbox') as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: 'hi @b', selectionStart: 5 } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(input.value).toBe('hi @Bo ');

    sendChannelMessage.mockRejectedValueOnce(new Error('down')).mockResolvedValueOnce({});
    for (const left of ['hi @Bo ', '']) {
      await act(async () => fireEvent.keyDown(input, { key: 'Enter' }));
      expect(input.value).toBe(left);
    }
    expect(sendChannelMessage.mock.calls.map((c) => c[1])).toEqual([
      expect.objectContaining({ content: `hi <@${BO}>`, replyToMessageId: 'm1' }),
      expect.objectContaining({ content: `hi <@${BO}>`, replyToMessageId: 'm1' }),
    ]);
  });
});

describe('text handed over from an ended edit', () => {
  it('joins what is typed, on its own line, with its mentions', () => {
    render(<PanelComposer />);
    const input = screen.getByRole('textbox') as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: 'half a thought', selectionStart: 14 } });
    act(() => useComposerHandoff.getState().give('c1', `rewritten for <@${BO}>`));
    expect(input.value).toBe('half a thought\nrewritten for @Bo');
    expect(useComposerHandoff.getState().pending).toEqual({});
  });
});
