// The room to rejoin after a reload, kept in the browsing session's storage. The shell
// reads it at start-up; storage errors are ignored.
import { removeItem, writeItem } from '../foundation/browserStorage';
import { VOICE_RESUME_KEY } from '../foundation/session/storage';
import type { VoiceResumeRecord } from '../foundation/shell/selection';

export function writeVoiceResumeRecord(record: VoiceResumeRecord): void {
  // Without storage a reload simply does not rejoin.
  writeItem('session', VOICE_RESUME_KEY, JSON.stringify(record));
}

export function clearVoiceResumeRecord(): void {
  removeItem('session', VOICE_RESUME_KEY);
}
