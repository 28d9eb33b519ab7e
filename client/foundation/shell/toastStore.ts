import { create } from 'zustand';

export type ToastType = 'success' | 'error' | 'info';

export interface ToastRecord {
  id: string;
  message: string;
  type: ToastType;
}

export const TOAST_LIFETIME_MS = 4000;

export interface ToastState {
  toasts: ToastRecord[];
  add(message: string, type?: ToastType): string;
  remove(id: string): void;
}

function randomId(): string {
  return Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
}

export const useToastStore = create<ToastState>()((set, get) => ({
  toasts: [],
  add: (message, type = 'info') => {
    let id = randomId();
    while (get().toasts.some((item) => item.id === id)) id = randomId();
    set((s) => ({ toasts: [...s.toasts, { id, message, type }] }));
    setTimeout(() => get().remove(id), TOAST_LIFETIME_MS);
    return id;
  },
  remove: (id) =>
    set((s) => {
      const rest = s.toasts.filter((item) => item.id !== id);
      return rest.length === s.toasts.length ? s : { toasts: rest };
    }),
}));

/** Transient outcome messages; every feature reports through these. */
export const toast = {
  success: (message: string) => useToastStore.getState().add(message, 'success'),
  error: (message: string) => useToastStore.getState().add(message, 'error'),
  info: (message: string) => useToastStore.getState().add(message, 'info'),
};
