import { describe, expect, it, vi } from 'vitest';
import { createNoteSaver } from './noteSaver';

function field(save: (content: string) => Promise<{ content: string | null }>) {
  const ui = { text: '', saving: false, failures: 0 };
  const saver = createNoteSaver({
    save,
    read: () => ui.text,
    show: (t) => (ui.text = t),
    setSaving: (s) => (ui.saving = s),
    onFailure: () => (ui.failures += 1),
  });
  return { ui, saver };
}

describe('private note saving', () => {
  it('sends nothing when the text equals the stored one', async () => {
    const save = vi.fn(async (content: string) => ({ content }));
    const { ui, saver } = field(save);
    saver.setStored('likes tea');
    ui.text = 'likes tea';
    await saver.save();
    expect(save).not.toHaveBeenCalled();
  });

  it('a blur save racing a close sends once, and the close waits for it', async () => {
    let finish!: () => void;
    const save = vi.fn((content: string) => new Promise<{ content: string }>((resolve) => (finish = () => resolve({ content }))));
    const { ui, saver } = field(save);
    ui.text = '  new note ';
    const blur = saver.save();
    let closed = false;
    const close = saver.save().then(() => (closed = true));
    await Promise.resolve();
    expect(closed).toBe(false);
    expect(ui.saving).toBe(true);
    finish();
    await Promise.all([blur, close]);
    expect(save).toHaveBeenCalledTimes(1);
    expect(save).toHaveBeenCalledWith('new note');
    expect(ui.text).toBe('new note');
    expect(saver.stored()).toBe('new note');
    expect(closed).toBe(true);
  });

  it('a failed save restores the stored text and reports once', async () => {
    const { ui, saver } = field(() => Promise.reject(new Error('down')));
    saver.setStored('old');
    ui.text = 'new';
    await saver.save();
    expect(ui.text).toBe('old');
    expect(ui.failures).toBe(1);
    expect(ui.saving).toBe(false);
  });
});
