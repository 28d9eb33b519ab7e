import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { isInHost } from '../host';
import { registerHubFeatures } from '../hub';
import { followPageLanguage } from '../i18n';
import { createKeyringSessionBackend, installSessionStorageBackend } from '../session';
import { App } from './App';
import { shellFeature } from './features';
import { installPageGuards } from './pageGuards';
import { markStartup } from './startupMarks';
import { toast } from './toastStore';

/** Page guards, the session's keyring, the page language, the desktop notification bridge, then the root. */
export function bootstrap(container: HTMLElement | null): void {
  markStartup('bootstrap');
  installPageGuards(window);
  // Opened in the background: only a refresh needs the refresh token, and it waits for this.
  if (isInHost()) installSessionStorageBackend(createKeyringSessionBackend());
  followPageLanguage();
  // Toasts raised by the live connection and other services go to the toast stack.
  registerHubFeatures({ toast: (kind, text) => toast[kind](text) });
  const notifications = shellFeature('bootstrapDesktopNotifications');
  if (notifications) {
    notifications().catch((error) => console.warn('[notifications] bootstrap failed', error));
  }
  if (!container) throw new Error('The page has no root element.');
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
