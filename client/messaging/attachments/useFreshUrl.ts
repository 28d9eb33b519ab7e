import { useEffect, useState } from 'react';
import { fetchAttachmentUrl } from './actions';

/**
 * The record's address at first, then a fresh one from the service; the record's address stays
 * when none can be had. `loading` is true while the first fresh address is on its way.
 */
export function useFreshUrl(channelId: string, messageId: string, attachmentId: string, url: string) {
  const [fresh, setFresh] = useState<{ key: string; url: string | null } | null>(null);
  const key = `${channelId}/${messageId}/${attachmentId}/${url}`;
  useEffect(() => {
    let live = true;
    fetchAttachmentUrl(channelId, messageId, attachmentId).then(
      (next) => live && setFresh({ key, url: next }),
      () => live && setFresh({ key, url: null }),
    );
    return () => {
      live = false;
    };
  }, [channelId, messageId, attachmentId, key]);
  const settled = fresh?.key === key;
  return { url: (settled && fresh?.url) || url, loading: !settled };
}
