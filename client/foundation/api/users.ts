import type { SessionUser } from '../auth/types';
import type { CustomEmoji } from '../records';
import { path } from './path';
import { del, get, patch, post, put } from './request';
import type { ProfileSummary, UpdateMeRequest, UploadRequest, UploadSession, UserNote } from './types';

export const userApi = {
  getMe: async (): Promise<SessionUser> => get('/users/me'),
  updateMe: async (body: UpdateMeRequest): Promise<SessionUser> => patch('/users/me', body),
  createAvatarUploadSession: async (file: UploadRequest): Promise<UploadSession> =>
    post('/users/me/avatar/upload-session', file),
  finalizeAvatarUpload: async (objectKey: string): Promise<SessionUser> => post('/users/me/avatar/complete', { objectKey }),
  deleteAvatar: async (): Promise<SessionUser> => del('/users/me/avatar'),
  /** Custom emojis the user may use in conversations. */
  getEmojis: async (): Promise<CustomEmoji[]> => get('/users/me/emojis'),
  getProfileSummary: async (userId: string): Promise<ProfileSummary> => get(path`/users/${userId}/profile`),
  getNote: async (userId: string): Promise<UserNote> => get(path`/users/${userId}/note`),
  saveNote: async (userId: string, content: string): Promise<UserNote> =>
    put(path`/users/${userId}/note`, { content: content.trim() }),
};
