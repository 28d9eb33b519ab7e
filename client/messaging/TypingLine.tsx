import './TypingLine.css';
import { useLocale } from '../foundation/i18n';
import { useHubStatusStore } from '../foundation/stores';
import { typingText } from './timelineRules';

/** Who else is typing; keeps its place when nobody is. */
export function TypingLine({ channelId }: { channelId: string }) {
  const { t } = useLocale();
  const entries = useHubStatusStore((s) => s.typing[channelId]);
  const text = typingText(entries);
  return (
    <div className="typing-line" aria-live="polite">
      {text ? (
        <>
          <span className="typing-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span className="typing-text">{t(text.key, text.params)}</span>
        </>
      ) : null}
    </div>
  );
}
