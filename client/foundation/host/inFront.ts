// Whether the application is in front of the user: the page focused and visible and, inside the
// host, the main window not reported unfocused, hidden or minimised (an undetermined answer counts
// as in front). The desktop notification bridge raises notifications by it, and a channel or
// conversation on screen counts as being read only while it holds.
import { appWindow, isInHost } from './index';

type Answer = boolean | null;

interface InFrontState {
  started: boolean;
  browserFocused: boolean;
  documentVisible: boolean;
  hostFocused: Answer;
  hostVisible: Answer;
  hostMinimized: Answer;
}

const pageFocused = () => (typeof document === 'undefined' ? true : document.hasFocus());
const pageVisible = () => (typeof document === 'undefined' ? true : document.visibilityState === 'visible');

function initialState(): InFrontState {
  return {
    started: false,
    browserFocused: pageFocused(),
    documentVisible: pageVisible(),
    hostFocused: null,
    hostVisible: null,
    hostMinimized: null,
  };
}

let state = initialState();
const listeners = new Set<(inFront: boolean) => void>();
let lastReported: boolean | null = null;

function report(): void {
  const now = appInFrontNow();
  if (now === lastReported) return;
  lastReported = now;
  for (const listener of listeners) listener(now);
}

/** Follows the page's focus and visibility and, inside the host, the window's focus changes. Runs once. */
export async function startInFrontTracking(): Promise<void> {
  if (state.started || typeof window === 'undefined') return;
  state.started = true;
  if (typeof window.addEventListener === 'function') {
    window.addEventListener('focus', () => {
      state.browserFocused = true;
      report();
    });
    window.addEventListener('blur', () => {
      state.browserFocused = false;
      report();
    });
  }
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', () => {
      state.documentVisible = document.visibilityState === 'visible';
      report();
    });
  }
  if (!isInHost()) return;
  await refreshHostWindowState();
  // Without the subscription each decision still asks the host first.
  await appWindow
    .onFocusChanged((payload) => {
      state.hostFocused = typeof payload?.focused === 'boolean' ? payload.focused : null;
      // Shown, hidden or minimised along with it: ask again so the next answer is current.
      void refreshHostWindowState();
      report();
    })
    .catch(() => undefined);
}

/** Queries the host window's focus, visibility and minimised state; a failed query leaves it undetermined. */
export async function refreshHostWindowState(): Promise<void> {
  if (!isInHost()) return;
  const answer = (query: () => Promise<boolean>): Promise<Answer> =>
    query().then(
      (value) => (typeof value === 'boolean' ? value : null),
      () => null,
    );
  const [focused, visible, minimized] = await Promise.all([
    answer(appWindow.isFocused),
    answer(appWindow.isVisible),
    answer(appWindow.isMinimized),
  ]);
  state.hostFocused = focused;
  state.hostVisible = visible;
  state.hostMinimized = minimized;
  report();
}

/** The last known answer, without asking the host. */
export function appInFrontNow(): boolean {
  const browserFocused = state.started ? state.browserFocused : pageFocused();
  const documentVisible = state.started ? state.documentVisible : pageVisible();
  if (!browserFocused || !documentVisible) return false;
  if (!isInHost()) return true;
  return state.hostFocused !== false && state.hostVisible !== false && state.hostMinimized !== true;
}

/** Asks the host for the window's state first, then answers. */
export async function isAppInFront(): Promise<boolean> {
  await refreshHostWindowState();
  return appInFrontNow();
}

/** Hears every change of the answer (page focus, visibility, host window); returns the removal. */
export function onInFrontChange(listener: (inFront: boolean) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Back to the page-load state (tests). */
export function resetInFrontTracking(): void {
  state = initialState();
  lastReported = null;
  listeners.clear();
}
