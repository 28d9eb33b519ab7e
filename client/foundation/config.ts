// Service origins, the LiveKit address and the version, from the build settings
// (config/parlint.env). Where the service origins come from at run time:
// - Inside the desktop host, from the host: its start-up script publishes the origins its
//   content security policy was built from, so the two can never differ. (A test build of
//   the host may take them from the test run, to reach that run's private service.)
// - In a browser tab, from the build; except that a client built for one server serving
//   page, API and hub (the local stand-in) follows the port that served the page, so a
//   stand-in on any port serves a working client. Only the port can change that way: the
//   scheme and host must be the configured ones.
declare const __PARLINT_LIVEKIT_URL__: string;

/** What the host's start-up script publishes next to the bridge. */
interface HostConfiguration {
  apiOrigin: string;
  webOrigin: string;
  /** Whether the build has an update key (hosts before it was published leave it out). */
  updaterConfigured?: boolean;
}

declare global {
  interface Window {
    __PARLINT_CONFIG__?: HostConfiguration;
  }
}

const BUILT_API_ORIGIN = stripTrailingSlash(__PARLINT_API_ORIGIN__);
const BUILT_WEB_ORIGIN = stripTrailingSlash(__PARLINT_WEB_ORIGIN__);

function runtimeOrigins(): { api: string; web: string } {
  if (typeof window === 'undefined') return { api: BUILT_API_ORIGIN, web: BUILT_WEB_ORIGIN };
  const fromHost = window.__PARLINT_CONFIG__;
  if (fromHost) return { api: stripTrailingSlash(fromHost.apiOrigin), web: stripTrailingSlash(fromHost.webOrigin) };
  if (BUILT_API_ORIGIN === BUILT_WEB_ORIGIN && servedBySameHost(window.location, BUILT_API_ORIGIN)) {
    return { api: window.location.origin, web: window.location.origin };
  }
  return { api: BUILT_API_ORIGIN, web: BUILT_WEB_ORIGIN };
}

function servedBySameHost(location: Location | undefined, origin: string): boolean {
  if (!location) return false;
  try {
    const built = new URL(origin);
    return location.protocol === built.protocol && location.hostname === built.hostname;
  } catch {
    return false;
  }
}

const origins = runtimeOrigins();
export const API_ORIGIN: string = origins.api;
export const WEB_ORIGIN: string = origins.web;
export const API_BASE_URL = `${API_ORIGIN}/api`;
export const HUB_URL = `${API_ORIGIN}/hubs/chat`;
export const LIVEKIT_URL: string = __PARLINT_LIVEKIT_URL__;
export const APP_VERSION: string = __PARLINT_VERSION__;

function stripTrailingSlash(origin: string): string {
  return origin.replace(/\/+$/, '');
}
