// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { allowsNativeContextMenu, installPageGuards, isBlockedKey, type KeyCombo } from './pageGuards';

describe('page guards', () => {
  it.each<[string, KeyCombo, boolean]>([
    ['Ctrl+R', { key: 'r', ctrlKey: true }, true],
    ['Cmd+R', { key: 'R', metaKey: true }, true],
    ['Ctrl+Shift+R', { key: 'R', ctrlKey: true, shiftKey: true }, true],
    ['F5', { key: 'F5' }, true],
    ['F12', { key: 'F12' }, true],
    ['Cmd+Alt+I', { key: 'i', metaKey: true, altKey: true }, true],
    ['Ctrl+Shift+I', { key: 'I', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+Shift+J', { key: 'J', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+U', { key: 'u', ctrlKey: true }, true],
    ['r', { key: 'r' }, false],
    ['Shift+R', { key: 'R', shiftKey: true }, false],
    ['Ctrl+I', { key: 'i', ctrlKey: true }, false],
    ['Ctrl+Alt+I', { key: 'i', ctrlKey: true, altKey: true }, false],
    ['Cmd+Shift+J', { key: 'j', metaKey: true, shiftKey: true }, false],
    ['Ctrl+C', { key: 'c', ctrlKey: true }, false],
    ['F4', { key: 'F4' }, false],
  ])('%s blocked: %s', (_name, combo, blocked) => {
    expect(isBlockedKey(combo)).toBe(blocked);
  });

  it('suppresses the context menu except in inputs, text areas and editable content, and the key guard on the window', () => {
    const remove = installPageGuards(window);
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    // jsdom has no layout engine and so no isContentEditable of its own.
    Object.defineProperty(editable, 'isContentEditable', { value: true });
    const targets: Array<[HTMLElement, boolean]> = [
      [document.createElement('input'), true],
      [document.createElement('textarea'), true],
      [editable, true],
      [document.createElement('p'), false],
      [document.createElement('button'), false],
    ];
    for (const [element, allowed] of targets) {
      document.body.append(element);
      expect(allowsNativeContextMenu(element)).toBe(allowed);
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      element.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(!allowed);
    }
    const reload = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
    document.body.dispatchEvent(reload);
    expect(reload.defaultPrevented).toBe(true);

    remove();
    const after = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
    document.body.dispatchEvent(after);
    expect(after.defaultPrevented).toBe(false);
  });
});
