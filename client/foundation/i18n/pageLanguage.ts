import { useSettingsStore } from '../settings/store';
import { currentLocale } from './locale';

/**
 * Keeps the page's `lang` on the active language. It is set from the store change itself, before
 * the screens render their new texts: an engine that lays text out while `lang` is still the old
 * language keeps the old case rules (English "Online" uppercased as "ONLİNE" after Turkish).
 */
export function followPageLanguage(root: HTMLElement = document.documentElement): () => void {
  const apply = () => {
    const locale = currentLocale();
    if (root.lang !== locale) root.lang = locale;
  };
  apply();
  const unsubscribe = useSettingsStore.subscribe(apply);
  window.addEventListener('languagechange', apply);
  return () => {
    unsubscribe();
    window.removeEventListener('languagechange', apply);
  };
}
