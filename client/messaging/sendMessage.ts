// Sending from the composer. The hub's NewMessage normally lists a sent message; the
// answer is listed as well, so a message sent while the hub reconnects shows at once.
// The store drops the second arrival by id, so it shows exactly once.
import { messageApi, type SendChannelMessageRequest } from '../foundation/api';
import type { ChannelMessage } from '../foundation/records';
import { useChannelMessageStore } from '../foundation/stores';

export async function sendChannelMessage(channelId: string, body: SendChannelMessageRequest): Promise<ChannelMessage> {
  const message = await messageApi.send(channelId, body);
  if (message && typeof message.id === 'string' && message.id) {
    useChannelMessageStore.getState().appendMessage({ ...message, channelId: message.channelId || channelId });
  }
  return message;
}
