// The audio part of the settings dialog: voice mode, devices, microphone test with its level
// meter, the gain sliders and the noise suppression switch.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocale } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settings';
import { shellSlot } from '../../foundation/shell/features';
import { toast } from '../../foundation/shell/toastStore';
import { Switch } from '../../foundation/shell/ui/Switch';
import { INPUT_GAIN_RANGE, OUTPUT_LEVEL_RANGE, indicatorScale, meterBars } from '../microphone/levelMeter';
import { readAudioDevices, requestMicrophoneAccess, setNoiseSuppressionEnabled, testMicrophone, watchAudioDevices, type AudioDevices } from '../actions';
import './voice.css';

const NO_DEVICES: AudioDevices = { inputs: [], outputs: [] };

function deviceLabel(device: MediaDeviceInfo, t: ReturnType<typeof useLocale>['t']): string {
  if (device.label) return device.label;
  const key = device.kind === 'audioinput' ? 'settings.audio.deviceLabelMic' : 'settings.audio.deviceLabelSpeaker';
  return t(key, { value: device.deviceId.slice(0, 8) });
}

/** A device choice; the empty value is the system default. */
function DeviceSelect(props: { label: string; name: string; devices: MediaDeviceInfo[]; value: string | null; onChange: (id: string | null) => void }) {
  const { t } = useLocale();
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <select className="select" name={props.name} value={props.value ?? ''} onChange={(e) => props.onChange(e.target.value || null)}>
        <option value="">{t('common.default')}</option>
        {props.devices
          .filter((d) => d.deviceId && d.deviceId !== 'default')
          .map((d) => (
            <option key={d.deviceId} value={d.deviceId}>
              {deviceLabel(d, t)}
            </option>
          ))}
      </select>
    </label>
  );
}

function useAudioDevices() {
  const { t } = useLocale();
  const [devices, setDevices] = useState<AudioDevices | null>(null);
  const asked = useRef(false);
  const read = useCallback(async () => {
    try {
      let found = await readAudioDevices();
      const unlabelled = found.inputs.length === 0 || found.inputs.every((d) => !d.label);
      if (unlabelled && !asked.current) {
        asked.current = true;
        setDevices(null);
        await requestMicrophoneAccess().catch(() => undefined);
        found = await readAudioDevices();
      }
      setDevices(found);
    } catch {
      setDevices(NO_DEVICES);
      toast.error(t('settings.toast.devicesReadFailed'));
    }
  }, [t]);
  useEffect(() => {
    void read();
    return watchAudioDevices(() => void read());
  }, [read]);
  return { devices, read };
}

function LevelMeter({ level }: { level: number }) {
  return (
    <div className="level-meter" aria-label={`${Math.round(level)}%`}>
      <span className="level-meter-dot" style={{ transform: `scale(${indicatorScale(level)})` }} />
      <span className="level-meter-value">{Math.round(level)}%</span>
      <span className="level-meter-bars">
        {meterBars(level).map((color, i) => (
          <span key={i} className="level-meter-bar" style={{ background: color }} />
        ))}
      </span>
    </div>
  );
}

export function AudioSettings() {
  const { t } = useLocale();
  const settings = useSettingsStore();
  const { devices, read } = useAudioDevices();
  const PushToTalkField = shellSlot('settingsPushToTalkField');
  const [level, setLevel] = useState(0);
  const [testing, setTesting] = useState(false);

  useEffect(() => {
    if (!testing) return;
    const test = testMicrophone(setLevel);
    const reread = setTimeout(() => void read(), 900);
    return () => {
      clearTimeout(reread);
      test.stop();
      setLevel(0);
    };
  }, [testing, settings.micDeviceId, read]);

  const inputs = devices?.inputs ?? [];
  const outputs = devices?.outputs ?? [];
  return (
    <div className="audio-settings">
      <div className="settings-card">
        <div className="settings-row-text">
          <strong>{t('settings.audio.voiceModeTitle')}</strong>
          <span>{t('settings.audio.voiceModeSubtitle')}</span>
        </div>
        <div className="segmented" role="radiogroup" aria-label={t('settings.audio.voiceModeTitle')}>
          {(['open-mic', 'push-to-talk'] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={settings.voiceActivationMode === mode}
              className={`segmented-option${settings.voiceActivationMode === mode ? ' is-active' : ''}`}
              onClick={() => settings.setVoiceActivationMode(mode)}
            >
              {t(mode === 'open-mic' ? 'settings.audio.voiceMode.openMic' : 'settings.audio.voiceMode.pushToTalk')}
            </button>
          ))}
        </div>
        {PushToTalkField ? <PushToTalkField /> : null}
      </div>

      <div className="settings-card">
        <div className="settings-row-text">
          <strong>{t('settings.audio.inputTitle')}</strong>
          <span>{t('settings.audio.inputSubtitle')}</span>
        </div>
        {devices === null ? <p className="field-hint">{t('settings.audio.inputAccessPending')}</p> : null}
        {devices !== null && inputs.length === 0 ? <p className="field-hint">{t('settings.audio.inputMissing')}</p> : null}
        <DeviceSelect label={t('settings.audio.inputDevice')} name="micDeviceId" devices={inputs} value={settings.micDeviceId} onChange={settings.setMicDeviceId} />
        <div className="mic-test">
          <button type="button" className={`button is-small${testing ? '' : ' is-primary'}`} onClick={() => setTesting((on) => !on)}>
            {t(testing ? 'settings.audio.stopMicTest' : 'settings.audio.testMic')}
          </button>
          <LevelMeter level={level} />
        </div>
        <label className="field">
          <span className="field-label">
            {t('settings.audio.inputGain')} <output>{settings.inputGain}%</output>
          </span>
          <input type="range" className="range" min={INPUT_GAIN_RANGE.min} max={INPUT_GAIN_RANGE.max} value={settings.inputGain} onChange={(e) => settings.setInputGain(Number(e.target.value))} />
        </label>
      </div>

      <div className="settings-card">
        <div className="settings-row-text">
          <strong>{t('settings.audio.outputTitle')}</strong>
          <span>{t('settings.audio.outputSubtitle')}</span>
        </div>
        <DeviceSelect label={t('settings.audio.outputDevice')} name="outputDeviceId" devices={outputs} value={settings.outputDeviceId} onChange={settings.setOutputDeviceId} />
        <label className="field">
          <span className="field-label">
            {t('settings.audio.outputGain')} <output>{settings.outputVolume}%</output>
          </span>
          <input type="range" className="range" min={OUTPUT_LEVEL_RANGE.min} max={OUTPUT_LEVEL_RANGE.max} value={settings.outputVolume} onChange={(e) => settings.setOutputVolume(Number(e.target.value))} />
        </label>
      </div>

      <div className="settings-card settings-row">
        <div className="settings-row-text">
          <strong>{t('settings.audio.noiseSuppressionTitle')}</strong>
          <span>{t('settings.audio.noiseSuppressionSubtitle')}</span>
        </div>
        <Switch checked={settings.noiseSuppressionEnabled} onChange={setNoiseSuppressionEnabled} label={t('settings.audio.noiseSuppressionTitle')} />
      </div>
    </div>
  );
}
