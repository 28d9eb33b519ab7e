import { API_BASE_URL } from '../config';

let restBase = API_BASE_URL;

/** Base address of every REST call, the refresh call included. */
export function restBaseUrl(): string {
  return restBase;
}

/** Points the REST client elsewhere (local test servers). */
export function setRestBaseUrl(url: string): void {
  restBase = url.replace(/\/+$/, '');
}
