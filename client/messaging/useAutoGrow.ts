import { useLayoutEffect, type RefObject } from 'react';

/** A text area that grows with its text up to a limit. */
export function useAutoGrow(input: RefObject<HTMLTextAreaElement | null>, value: string, maxHeight = 240): void {
  useLayoutEffect(() => {
    const element = input.current;
    if (!element) return;
    element.style.height = 'auto';
    element.style.height = `${Math.min(element.scrollHeight, maxHeight)}px`;
  }, [input, value, maxHeight]);
}
