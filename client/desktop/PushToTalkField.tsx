// The push-to-talk shortcut field of the audio tab: capture a combination, reset it, and see
// whether the desktop app holds it.
import { useEffect, useRef, useState } from 'react';
import { useLocale } from '../foundation/i18n';
import { DEFAULT_PUSH_TO_TALK_SHORTCUT, useSettingsStore } from '../foundation/settings';
import { captureShortcut, describeShortcut, resetPushToTalkShortcut } from './pushToTalk';

export function PushToTalkField() {
  const { t } = useLocale();
  const mode = useSettingsStore((s) => s.voiceActivationMode);
  const shortcut = useSettingsStore((s) => s.pushToTalkShortcut);
  const status = useSettingsStore((s) => s.pushToTalkRegistrationStatus);
  const registrationError = useSettingsStore((s) => s.pushToTalkRegistrationError);
  const [capturing, setCapturing] = useState(false);
  const [captureError, setCaptureError] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (mode === 'push-to-talk') return;
    setCapturing(false);
    setCaptureError(null);
  }, [mode]);

  useEffect(() => {
    if (!capturing) return undefined;
    button.current?.focus();
    // Taken before any other listener: the keys being captured must not act on the page.
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const result = captureShortcut(event);
      if (!result.shortcut) {
        setCaptureError(result.error);
        if (event.key === 'Escape' && !event.metaKey && !event.ctrlKey && !event.altKey && !event.shiftKey) setCapturing(false);
        return;
      }
      useSettingsStore.getState().setPushToTalkShortcut(result.shortcut);
      setCapturing(false);
      setCaptureError(null);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [capturing]);

  if (mode !== 'push-to-talk') return null;

  let hint: string | null = null;
  if (captureError) hint = captureError;
  else if (status === 'registered') hint = t('settings.audio.pushToTalkRegistered');
  else if (status === 'unsupported' || (status === 'error' && registrationError)) hint = registrationError;

  return (
    <div className="field push-to-talk-field">
      <span className="field-label">{t('settings.audio.pushToTalkLabel')}</span>
      <div className="push-to-talk-row">
        <button
          ref={button}
          type="button"
          className={`ghost-button-inline push-to-talk-capture${capturing ? ' is-active' : ''}`}
          onClick={() => {
            setCaptureError(null);
            setCapturing(true);
          }}
          onBlur={() => setCapturing(false)}
        >
          {capturing ? t('settings.audio.pushToTalkCapture') : describeShortcut(shortcut)}
        </button>
        <button type="button" className="ghost-button-inline" onClick={() => void resetPushToTalkShortcut()}>
          {t('settings.audio.pushToTalkReset')}
        </button>
      </div>
      <p className="field-hint">{t('settings.audio.pushToTalkDefaultHint', { value: describeShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT) })}</p>
      {hint ? <p className="field-hint push-to-talk-status">{hint}</p> : null}
    </div>
  );
}
