// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../../foundation/api';
import { useSettingsStore } from '../../foundation/settings/store';
import { useToastStore } from '../../foundation/shell/toastStore';
import { useChannelMessageStore, useServerStore } from '../../foundation/stores';

const sendChannelMessage = vi.fn();
vi.mock('../actions', async (original) => ({
  ...(await original<typeof import('../actions')>()),
  sendChannelMessage: (...args: unknown[]) => sendChannelMessage(...args),
}));
const uploadPresignedFile = vi.fn();
vi.mock('../../foundation/host/transfers', async (original) => ({
  ...(await original<typeof import('../../foundation/host/transfers')>()),
  uploadPresignedFile: (...args: unknown[]) => uploadPresignedFile(...args),
}));
const { Composer } = await import('../Composer');
const { useAttachmentList } = await import('./useAttachmentList');

function PanelComposer() {
  return <Composer serverId="s1" channelId="c1" channelName="general" attachmentList={useAttachmentList()} />;
}

const files = ['one.png', 'two.pdf', 'three.txt'].map((name, i) => new File([`data ${i}`], name, { type: name.endsWith('.png') ? 'image/png' : '' }));
const createSession = vi.spyOn(messageApi, 'createAttachmentUploadSession');

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
  useChannelMessageStore.getState().reset();
  sendChannelMessage.mockReset().mockResolvedValue({});
  uploadPresignedFile.mockReset();
  createSession.mockReset().mockImplementation(async (_channel, request) => ({
    uploadUrl: 'http://storage/upload',
    fields: { key: `attachments/${request.fileName}` },
    objectKey: `attachments/${request.fileName}`,
    publicUrl: `http://storage/${request.fileName}`,
  }));
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:preview', revokeObjectURL: () => undefined }));
});
afterEach(cleanup);

function entries() {
  return screen.queryAllByRole('listitem').map((item) => [item.querySelector('.composer-attachment-name')!.textContent, item.className]);
}

describe('sending a message with attachments', () => {
  it('stops at a failing upload without sending, names the file, and on the next try uploads only what is missing', async () => {
    const { container } = render(<PanelComposer />);
    fireEvent.change(container.querySelector('input[type=file]')!, { target: { files } });
    expect(entries()).toEqual([
      ['one.png', 'composer-attachment is-pending'],
      ['two.pdf', 'composer-attachment is-pending'],
      ['three.txt', 'composer-attachment is-pending'],
    ]);

    uploadPresignedFile.mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('Dosya yüklenemedi (500).'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Send message' })));

    expect(sendChannelMessage).not.toHaveBeenCalled();
    expect(entries()).toEqual([
      ['one.png', 'composer-attachment is-uploaded'],
      ['two.pdf', 'composer-attachment is-error'],
      ['three.txt', 'composer-attachment is-pending'],
    ]);
    expect(screen.getByText(/two\.pdf/).closest('li')!.textContent).toContain(' - The file could not be uploaded');
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['two.pdf: The file could not be uploaded']);
    expect(createSession.mock.calls.map(([, r]) => r)).toEqual([
      { fileName: 'one.png', contentType: 'image/png', size: 6 },
      { fileName: 'two.pdf', contentType: 'application/pdf', size: 6 },
    ]);

    uploadPresignedFile.mockResolvedValue(undefined);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Send message' })));

    // The first file kept its key; the failed one was tried again; empty text goes out empty.
    expect(uploadPresignedFile.mock.calls.map(([, file]) => (file as File).name)).toEqual(['one.png', 'two.pdf', 'two.pdf', 'three.txt']);
    expect(sendChannelMessage).toHaveBeenCalledTimes(1);
    expect(sendChannelMessage.mock.calls[0][1]).toMatchObject({
      content: '',
      attachments: [
        { objectKey: 'attachments/one.png', fileName: 'one.png' },
        { objectKey: 'attachments/two.pdf', fileName: 'two.pdf' },
        { objectKey: 'attachments/three.txt', fileName: 'three.txt' },
      ],
    });
    expect(entries()).toEqual([]);
  });

  it('shows the progress of the running upload and cancels it: the entry goes back to pending, nothing is sent, no error', async () => {
    const { container } = render(<PanelComposer />);
    fireEvent.change(container.querySelector('input[type=file]')!, { target: { files: [files[1]] } });
    let report!: (loaded: number, total: number) => void;
    uploadPresignedFile.mockImplementation(
      (_session, _file, options: { onProgress: typeof report; signal: AbortSignal }) =>
        new Promise((_resolve, reject) => {
          report = options.onProgress;
          options.signal.addEventListener('abort', () => reject(Object.assign(new Error('cancelled'), { name: 'AbortError' })));
        }),
    );
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Send message' })));
    act(() => report(3, 6));
    expect(screen.getByRole('progressbar', { name: 'two.pdf' }).getAttribute('aria-valuenow')).toBe('3');
    expect(screen.getByText('3 B / 6 B · 50%')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove attachment' })).toBeNull();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })));
    expect(entries()).toEqual([['two.pdf', 'composer-attachment is-pending']]);
    expect(sendChannelMessage).not.toHaveBeenCalled();
    expect(useToastStore.getState().toasts).toEqual([]);
    // Idle again: the entry may leave.
    fireEvent.click(screen.getByRole('button', { name: 'Remove attachment' }));
    expect(entries()).toEqual([]);
  });
});
