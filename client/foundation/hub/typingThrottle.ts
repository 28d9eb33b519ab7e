// At most one typing announcement per interval while the user keeps typing.
export const TYPING_THROTTLE_MS = 2000;

export interface TypingThrottle {
  /** Call after every change of the input. */
  changed(text: string): void;
  dispose(): void;
}

export function createTypingThrottle(announce: () => void, intervalMs = TYPING_THROTTLE_MS): TypingThrottle {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    changed(text) {
      if (text === '' || timer !== null) return;
      announce();
      timer = setTimeout(() => {
        timer = null;
      }, intervalMs);
    },
    dispose() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
