// The hub module binds its stop and restart here when it is evaluated, so the token
// code can reach the hub without importing it (the hub itself imports the token code).
export interface RealtimeControl {
  stop(): void | Promise<void>;
  restart(): void | Promise<void>;
}

const idle: RealtimeControl = { stop: () => undefined, restart: () => undefined };
let control: RealtimeControl = idle;

export function bindRealtimeControl(next: RealtimeControl | null): void {
  control = next ?? idle;
}

export async function stopRealtime(): Promise<void> {
  try {
    await control.stop();
  } catch {
    // Signing out goes on without the hub.
  }
}

export function requestRealtimeRestart(): void {
  // Not awaited: the restart asks for a token itself and must not wait on the refresh that triggered it.
  Promise.resolve()
    .then(() => control.restart())
    .catch(() => undefined);
}
