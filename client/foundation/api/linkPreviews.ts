import type { LinkPreview } from '../records';
import { post } from './request';

export const linkPreviewApi = {
  /** Cancellable: pass the signal of an AbortController. */
  resolve: async (url: string, signal?: AbortSignal): Promise<LinkPreview> =>
    post('/link-previews/resolve', { url }, { signal }),
};
