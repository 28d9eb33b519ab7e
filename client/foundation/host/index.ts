// The client's side of the host bridge. Inside the desktop host a start-up script
// defines window.__PARLINT_HOST__ before any client script runs; in a browser it
// is absent and every host call is skipped:
// - invoke and callPlatform reject with a "not in host" error,
// - listen resolves to a no-op unsubscribe,
// - the window wrappers resolve without doing anything (queries resolve to the
//   browser-tab answer: visible and focused as the document says, never minimised or maximised).

/** What the host's start-up script provides. */
export interface HostApi {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  call(operation: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __PARLINT_HOST__?: HostApi;
  }
}

function host(): HostApi | undefined {
  return typeof window === 'undefined' ? undefined : window.__PARLINT_HOST__;
}

/** The in-host flag: true when the page runs inside the desktop host. */
export function isInHost(): boolean {
  return host() !== undefined;
}

function notInHost(what: string): Error {
  return new Error(`not in host: ${what} needs the desktop app`);
}

/** Runs a host command; rejects with an Error whose message is the host's text. */
export async function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const api = host();
  if (!api) throw notInHost(command);
  return (await api.invoke(command, args ?? {})) as T;
}

/** Calls a platform operation ("service:operation") granted to the window. */
export async function callPlatform<T>(operation: string, args?: Record<string, unknown>): Promise<T> {
  const api = host();
  if (!api) throw notInHost(operation);
  return (await api.call(operation, args ?? {})) as T;
}

/** Follows a host event; resolves to the unsubscribe. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const api = host();
  if (!api) return () => undefined;
  return api.listen(event, (payload) => handler(payload as T));
}

/** Sends an event to every listener of the application (the client's own listeners included). */
export async function emit(event: string, payload?: unknown): Promise<void> {
  if (!host()) return;
  await callPlatform<null>('event:emit', { event, payload: payload === undefined ? null : payload });
}

// Host events.
export const TRAY_ACTION_EVENT = 'parlint://tray-action';
export const UPDATER_PROGRESS_EVENT = 'parlint://updater-progress';
export const WINDOW_RESIZED_EVENT = 'window://resized';
export const WINDOW_FOCUS_EVENT = 'window://focus-changed';

export interface WindowResizedPayload {
  width: number;
  height: number;
  maximized: boolean;
  minimized: boolean;
}

export interface WindowFocusPayload {
  focused: boolean;
}

// Records of the bridge (field names as the host sends them).
export interface TrayActionPayload {
  kind: 'setPresence' | 'logout';
  presence: 'online' | 'idle' | 'dnd' | 'offline' | null;
}

export interface AppUpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  pubDate: string | null;
}

export interface AppUpdateProgressPayload {
  kind: 'started' | 'progress' | 'finished' | 'error';
  version: string | null;
  contentLength: number | null;
  chunkLength: number | null;
  downloadedBytes: number | null;
}

function windowAction(operation: string) {
  return async (): Promise<void> => {
    if (!host()) return;
    await callPlatform<null>(operation);
  };
}

function windowQuery(operation: string, browserAnswer: () => boolean) {
  return async (): Promise<boolean> => {
    if (!host()) return browserAnswer();
    return callPlatform<boolean>(operation);
  };
}

const documentVisible = () => typeof document !== 'undefined' && document.visibilityState === 'visible';
const documentFocused = () => typeof document !== 'undefined' && document.hasFocus();

/** The main window's services, as granted to the client. */
export const appWindow = {
  minimize: windowAction('window:minimize'),
  unminimize: windowAction('window:unminimize'),
  toggleMaximize: windowAction('window:toggle_maximize'),
  /** Hides the window to the tray; the app keeps running. */
  close: windowAction('window:close'),
  show: windowAction('window:show'),
  setFocus: windowAction('window:set_focus'),
  requestUserAttention: windowAction('window:request_user_attention'),
  /** Call from a primary-button mousedown in the title bar's drag region. */
  startDragging: windowAction('window:start_dragging'),
  isMaximized: windowQuery('window:is_maximized', () => false),
  isMinimized: windowQuery('window:is_minimized', () => false),
  isVisible: windowQuery('window:is_visible', documentVisible),
  isFocused: windowQuery('window:is_focused', documentFocused),
  onResized: (handler: (payload: WindowResizedPayload) => void) => listen(WINDOW_RESIZED_EVENT, handler),
  onFocusChanged: (handler: (payload: WindowFocusPayload) => void) => listen(WINDOW_FOCUS_EVENT, handler),
};

/** Brings the main window forward: unminimise, show, focus (each step tried on its own). */
export async function bringWindowForward(): Promise<void> {
  if (!host()) return;
  for (const step of [appWindow.unminimize, appWindow.show, appWindow.setFocus]) {
    try {
      await step();
    } catch (error) {
      console.warn('[host] bringing the window forward failed', error);
    }
  }
}

// Platform services granted to the main window. In a browser the queries answer
// "nothing there" (not granted, no links, not enabled), listeners are no-ops and
// actions reject with the "not in host" error.

export const DEEP_LINK_EVENT = 'deep-link://new-url';
export const NOTIFICATION_ACTION_EVENT = 'notification://action-performed';

export interface NotificationAction {
  id: string;
  title: string;
  /** Bring the application to the front when the action is chosen. */
  foreground?: boolean;
}

export interface NotificationActionType {
  id: string;
  actions: NotificationAction[];
}

export interface NotificationOptions {
  title: string;
  body?: string;
  /** Handed back with an activation of the notification. */
  extra?: Record<string, unknown>;
  actionTypeId?: string;
}

export interface NotificationActionPayload {
  /** "default" for a click on the notification itself, else the action's id. */
  actionId: string;
  extra: Record<string, unknown>;
}

export const desktopNotifications = {
  async isPermissionGranted(): Promise<boolean> {
    if (!host()) return false;
    return callPlatform<boolean>('notification:is_permission_granted');
  },
  /** "granted" or "denied". */
  async requestPermission(): Promise<string> {
    if (!host()) return 'denied';
    return callPlatform<string>('notification:request_permission');
  },
  sendNotification(options: NotificationOptions): Promise<number> {
    return callPlatform<number>('notification:notify', {
      title: options.title,
      body: options.body ?? '',
      extra: options.extra ?? {},
      actionTypeId: options.actionTypeId ?? null,
    });
  },
  async registerActionTypes(types: NotificationActionType[]): Promise<void> {
    await callPlatform<null>('notification:register_action_types', { types });
  },
  onAction(handler: (payload: NotificationActionPayload) => void): Promise<() => void> {
    return listen(NOTIFICATION_ACTION_EVENT, handler);
  },
};

export const deepLinks = {
  /** The links that started the application, or null. */
  async getCurrent(): Promise<string[] | null> {
    if (!host()) return null;
    return callPlatform<string[] | null>('deep_link:get_current');
  },
  /** Links handed to the running application (a later launch with a link). */
  onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
    return listen(DEEP_LINK_EVENT, handler);
  },
};

export interface ShortcutEvent {
  shortcut: string;
  state: 'Pressed' | 'Released';
}

let nextShortcutChannel = 1;
const shortcutChannels = new Map<string, () => void>();

export const globalShortcuts = {
  /** Registers the shortcut system-wide; `handler` hears its presses and releases. */
  async register(shortcut: string, handler: (event: ShortcutEvent) => void): Promise<void> {
    const channel = `global-shortcut://${nextShortcutChannel++}`;
    const off = await listen<ShortcutEvent>(channel, handler);
    try {
      await callPlatform<null>('global_shortcut:register', { shortcuts: [shortcut], channel });
    } catch (error) {
      off();
      throw error;
    }
    shortcutChannels.get(shortcut)?.();
    shortcutChannels.set(shortcut, off);
  },
  async unregister(shortcut: string): Promise<void> {
    shortcutChannels.get(shortcut)?.();
    shortcutChannels.delete(shortcut);
    await callPlatform<null>('global_shortcut:unregister', { shortcuts: [shortcut] });
  },
};

/** Start at login: the host launches the app hidden in the tray. */
export const autostart = {
  async enable(): Promise<void> {
    await callPlatform<null>('autostart:enable');
  },
  async disable(): Promise<void> {
    await callPlatform<null>('autostart:disable');
  },
  async isEnabled(): Promise<boolean> {
    if (!host()) return false;
    return callPlatform<boolean>('autostart:is_enabled');
  },
};
