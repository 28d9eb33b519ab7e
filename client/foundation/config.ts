// Service origins and the version are fixed when the client is built.
export const API_ORIGIN: string = stripTrailingSlash(__PARLINT_API_ORIGIN__);
export const WEB_ORIGIN: string = stripTrailingSlash(__PARLINT_WEB_ORIGIN__);
export const API_BASE_URL = `${API_ORIGIN}/api`;
export const HUB_URL = `${API_ORIGIN}/hubs/chat`;
export const APP_VERSION: string = __PARLINT_VERSION__;

function stripTrailingSlash(origin: string): string {
  return origin.replace(/\/+$/, '');
}
