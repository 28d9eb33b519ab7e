// A private note's save: one at a time, nothing sent when the text is what is stored, the
// stored text restored when a save fails.
export interface NoteSaverDeps {
  save(content: string): Promise<{ content: string | null }>;
  /** The text shown in the field. */
  read(): string;
  show(text: string): void;
  setSaving(saving: boolean): void;
  onFailure(error: unknown): void;
}

export interface NoteSaver {
  /** The text last loaded or stored. */
  setStored(text: string): void;
  stored(): string;
  /** Saves the shown text when it differs from the stored one; waits for a running save first. */
  save(): Promise<void>;
}

export function createNoteSaver(deps: NoteSaverDeps): NoteSaver {
  let stored = '';
  let running: Promise<void> | null = null;

  const saveOnce = async (): Promise<void> => {
    const text = deps.read();
    if (text === stored) return;
    deps.setSaving(true);
    try {
      const answer = await deps.save(text.trim());
      stored = answer?.content ?? '';
      deps.show(stored);
    } catch (error) {
      deps.show(stored);
      deps.onFailure(error);
    } finally {
      deps.setSaving(false);
    }
  };

  const save = async (): Promise<void> => {
    while (running) await running;
    const current = saveOnce();
    running = current;
    try {
      await current;
    } finally {
      if (running === current) running = null;
    }
  };

  return {
    setStored: (text) => {
      stored = text;
    },
    stored: () => stored,
    save,
  };
}
