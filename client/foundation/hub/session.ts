// The one hub connection of the page and the rooms the client wants to be in.
import type { HubConnection } from '@microsoft/signalr';

export interface HubSession {
  connection: HubConnection | null;
  startPromise: Promise<void> | null;
  pingTimeout: ReturnType<typeof setTimeout> | null;
  /** Key: scope id, ':' and user id. */
  typingTimers: Map<string, ReturnType<typeof setTimeout>>;
  desiredServerIds: Set<string>;
  joinedServerIds: Set<string>;
  desiredChannelId: string | null;
  joinedChannelId: string | null;
  desiredConversationId: string | null;
  joinedConversationId: string | null;
}

export const hubSession: HubSession = {
  connection: null,
  startPromise: null,
  pingTimeout: null,
  typingTimers: new Map(),
  desiredServerIds: new Set(),
  joinedServerIds: new Set(),
  desiredChannelId: null,
  joinedChannelId: null,
  desiredConversationId: null,
  joinedConversationId: null,
};

export function clearJoined(): void {
  hubSession.joinedServerIds.clear();
  hubSession.joinedChannelId = null;
  hubSession.joinedConversationId = null;
}

export function clearDesired(): void {
  hubSession.desiredServerIds.clear();
  hubSession.desiredChannelId = null;
  hubSession.desiredConversationId = null;
}
