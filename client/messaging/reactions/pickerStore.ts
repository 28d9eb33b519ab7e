import { create } from 'zustand';

/** The message whose emoji picker is open (one at a time); the row's reaction action opens it too. */
export const useReactionPickerStore = create<{ messageId: string | null; open(id: string): void; close(): void }>()((set) => ({
  messageId: null,
  open: (messageId) => set({ messageId }),
  close: () => set({ messageId: null }),
}));
