// Which text channel and which shown channel stay chosen when a server's channel list changes.
import type { Channel } from '../records';
import { useServerStore } from './serverStore';

export function firstTextChannel(channels: readonly Channel[]): Channel | null {
  return channels.find((channel) => channel.type === 'text') ?? null;
}

export interface ChannelChoice {
  activeTextChannelId: string | null;
  activeChannelId: string | null;
}

/**
 * The channel choice after a server's channel list was (re)loaded: a text choice that is
 * no longer a text channel there, and a shown channel that is gone, fall back to the first
 * text channel (or none). With no shown channel, `emptyShown` says whether the fallback
 * fills it (selecting a server) or it stays empty (a reload while the user looks elsewhere).
 */
export function repairChannelChoice(
  channels: readonly Channel[],
  current: ChannelChoice,
  emptyShown: 'fill' | 'keep' = 'fill',
): ChannelChoice {
  const fallback = firstTextChannel(channels)?.id ?? null;
  const isText = (id: string | null) => !!id && channels.some((c) => c.id === id && c.type === 'text');
  const exists = (id: string | null) => !!id && channels.some((c) => c.id === id);
  const keepShown = exists(current.activeChannelId) || (emptyShown === 'keep' && !current.activeChannelId);
  return {
    activeTextChannelId: isText(current.activeTextChannelId) ? current.activeTextChannelId : fallback,
    activeChannelId: keepShown ? current.activeChannelId : fallback,
  };
}

/** Writes a choice into the server store, touching only what changed. */
export function applyChannelChoice(choice: ChannelChoice): void {
  const store = useServerStore.getState();
  if (store.activeTextChannelId !== choice.activeTextChannelId) store.setActiveTextChannel(choice.activeTextChannelId);
  if (store.activeChannelId !== choice.activeChannelId) store.setActiveChannel(choice.activeChannelId);
}
