// The room to rejoin after a reload, kept in the browsing session's storage. The shell
// reads it at start-up; storage errors are ignored.
import { removeSessionStorage } from '../foundation/api/storage';
import { VOICE_RESUME_KEY, type VoiceResumeRecord } from '../foundation/shell/selection';

function session(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function writeVoiceResumeRecord(record: VoiceResumeRecord): void {
  try {
    session()?.setItem(VOICE_RESUME_KEY, JSON.stringify(record));
  } catch {
    // Without storage a reload simply does not rejoin.
  }
}

export function clearVoiceResumeRecord(): void {
  removeSessionStorage(VOICE_RESUME_KEY);
}
