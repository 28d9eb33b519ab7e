// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import type { ChangeEvent, KeyboardEvent } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../foundation/settings/store';
import { member } from '../testing/fixtures';
import { useMentionEditor } from './useMentionEditor';

const BO = '22222222-2222-4222-8222-222222222222';
const CY = '33333333-3333-4333-8333-333333333333';
const members = [member(BO, { username: 'bo', displayName: 'Bo' }), member(CY, { username: 'bob.c', displayName: 'Bobby' })];

const change = (value: string, caret = value.length) =>
  ({ currentTarget: { value, selectionStart: caret } }) as unknown as ChangeEvent<HTMLTextAreaElement>;
function key(name: string, shiftKey = false) {
  const event = { key: name, shiftKey, nativeEvent: { isComposing: false }, preventDefault: vi.fn() };
  return event as unknown as KeyboardEvent<HTMLTextAreaElement> & { preventDefault: ReturnType<typeof vi.fn> };
}

beforeEach(() => useSettingsStore.setState({ localePreference: 'en' }));

describe('mention editor', () => {
  it('decodes, suggests, applies, closes on Escape until the text changes, and encodes back', () => {
    const submit = vi.fn();
    const { result } = renderHook(() => useMentionEditor({ initialContent: `hi <@${BO}>`, members, roles: [], currentUserId: null }));
    expect(result.current.value).toBe('hi @Bo');

    act(() => result.current.handleChange(change('hi @Bo and @bo')));
    expect(result.current.isSuggestionsOpen).toBe(true);
    expect(result.current.suggestions.map((s) => s.label)).toEqual(['Bo', 'Bobby']);
    act(() => result.current.handleKeyDown(key('ArrowUp')));
    expect(result.current.activeSuggestion?.label).toBe('Bobby');

    const escape = key('Escape');
    act(() => result.current.handleKeyDown(escape));
    expect(result.current.isSuggestionsOpen).toBe(false);
    // Enter with the list closed submits instead of picking.
    const enter = key('Enter');
    act(() => result.current.handleKeyDown(enter, { onSubmit: submit }));
    expect(submit).toHaveBeenCalledTimes(1);
    expect(enter.preventDefault).toHaveBeenCalled();

    act(() => result.current.handleChange(change('hi @Bo and @bob')));
    expect(result.current.isSuggestionsOpen).toBe(true);
    act(() => result.current.handleKeyDown(key('Tab')));
    expect(result.current.value).toBe('hi @Bo and @Bobby ');
    expect(result.current.encodedValue).toBe(`hi <@${BO}> and <@${CY}> `);

    // Shift+Enter is a line break: not handled.
    const shiftEnter = key('Enter', true);
    act(() => result.current.handleKeyDown(shiftEnter, { onSubmit: submit }));
    expect(shiftEnter.preventDefault).not.toHaveBeenCalled();
    expect(submit).toHaveBeenCalledTimes(1);

    // A failed send puts the stored text back with its mentions.
    act(() => result.current.resetComposer(`again <@${CY}>`));
    expect(result.current.value).toBe('again @Bobby');
    expect(result.current.encodedValue).toBe(`again <@${CY}>`);
  });

  it('keeps a draft in progress when the member list changes', () => {
    const { result, rerender } = renderHook((props: { list: typeof members }) =>
      useMentionEditor({ initialContent: '', members: props.list, roles: [], currentUserId: null }),
    { initialProps: { list: members } });
    act(() => result.current.handleChange(change('typing @b')));
    rerender({ list: [members[0]] });
    expect(result.current.value).toBe('typing @b');
    expect(result.current.suggestions.map((s) => s.label)).toEqual(['Bo']);
  });
});
