// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { HubConnection } from '@microsoft/signalr';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomEmoji } from '../foundation/records';

const getEmojis = vi.fn();
vi.mock('../foundation/api', async (original) => {
  const actual = await original<typeof import('../foundation/api')>();
  return { ...actual, serverApi: { ...actual.serverApi, getEmojis } };
});

const { registerEventHandlers } = await import('../foundation/hub/handlers');
const { useEmojiCatalogStore } = await import('../foundation/stores/emojiCatalogStore');
const { useSettingsStore } = await import('../foundation/settings/store');
const { EmojisTab } = await import('./EmojisTab');

// The real hub handlers, on a connection that only records them.
const handlers = new Map<string, (payload: unknown) => void>();
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: () => undefined, leaveChannel: () => undefined },
  () => true,
);
const emit = (payload: unknown) => act(() => handlers.get('ServerEmojisChanged')!(payload));

const emoji = (id: string, name: string, over: Partial<CustomEmoji> = {}): CustomEmoji => ({
  id,
  name,
  imageUrl: `https://cdn.test/${id}.png`,
  isAnimated: false,
  isExternal: false,
  sourceServerName: 'Night Shift',
  ...over,
});
const cards = () => [...document.querySelectorAll('.emoji-card')].map((card) => card.getAttribute('data-emoji'));
const draftOf = (name: string) => document.querySelector<HTMLInputElement>(`.emoji-card[data-emoji="${name}"] input`)!.value;

beforeEach(() => {
  useSettingsStore.getState().setLocalePreference('en');
  useEmojiCatalogStore.getState().reset();
  getEmojis.mockReset();
});
afterEach(cleanup);

describe('the emoji catalogue follows hub events', () => {
  it('a change on the server updates the open tab; typed drafts of untouched emoji stay', async () => {
    getEmojis.mockResolvedValue([emoji('e1', 'wave'), emoji('e2', 'cat')]);
    render(<EmojisTab serverId="s1" />);
    await waitFor(() => expect(cards()).toEqual(['wave', 'cat']));
    fireEvent.change(document.querySelector('.emoji-card[data-emoji="cat"] input')!, { target: { value: 'kitten' } });

    // Someone else renames one emoji and adds another.
    emit({ serverId: 's1', emojis: [emoji('e1', 'hello'), emoji('e2', 'cat'), emoji('e3', 'party')] });
    expect(cards()).toEqual(['hello', 'cat', 'party']);
    expect(screen.getByTestId('emoji-count').textContent).toBe('3');
    expect([draftOf('hello'), draftOf('cat'), draftOf('party')]).toEqual(['hello', 'kitten', 'party']);

    emit({ serverId: 's1', emojis: [emoji('e2', 'cat')] });
    expect(cards()).toEqual(['cat']);
    expect(getEmojis).toHaveBeenCalledTimes(1);
  });

  it('a change on another server drops this list (its external entries may differ) and the tab loads it again', async () => {
    getEmojis.mockResolvedValueOnce([emoji('e1', 'wave')]);
    render(<EmojisTab serverId="s1" />);
    await waitFor(() => expect(cards()).toEqual(['wave']));
    useEmojiCatalogStore.getState().setMyEmojis([emoji('e1', 'wave')]);

    getEmojis.mockResolvedValueOnce([emoji('e1', 'wave'), emoji('x1', 'owl', { isExternal: true, sourceServerName: 'Away' })]);
    emit({ serverId: 's2', emojis: [emoji('x1', 'owl')] });
    await waitFor(() => expect(document.querySelector('.emoji-card.is-external')?.textContent).toContain('owl'));
    expect(getEmojis).toHaveBeenCalledTimes(2);
    expect(useEmojiCatalogStore.getState().servers.s2?.map((e) => e.name)).toEqual(['owl']);
    expect(useEmojiCatalogStore.getState().mine).toBeNull();
  });

  it.each([
    ['no server id', { emojis: [] }],
    ['no list', { serverId: 's1' }],
    ['a list that is not one', { serverId: 's1', emojis: 'wave' }],
  ])('a payload with %s changes nothing', (_name, payload) => {
    useEmojiCatalogStore.getState().setServerEmojis('s1', [emoji('e1', 'wave')]);
    const before = useEmojiCatalogStore.getState();
    emit(payload);
    expect(useEmojiCatalogStore.getState()).toBe(before);
  });

  it('entries that are not emoji records are skipped', () => {
    emit({ serverId: 's1', emojis: [emoji('e1', 'wave'), null, { name: 'no id' }, 'x'] });
    expect(useEmojiCatalogStore.getState().servers.s1?.map((e) => e.id)).toEqual(['e1']);
  });
});
