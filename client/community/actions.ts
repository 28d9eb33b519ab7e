// What the community screens do against the service.
import { serverApi } from '../foundation/api';

/** Deletes (owner) or leaves a server on the service. */
export async function deleteOrLeaveServer(serverId: string, action: 'delete' | 'leave'): Promise<void> {
  if (action === 'delete') await serverApi.delete(serverId);
  else await serverApi.leave(serverId);
}
