import { useEffect, useRef } from 'react';
import { useLocale } from '../../foundation/i18n';
import type { CustomEmoji } from '../../foundation/records';
import { Icon } from '../../foundation/shell/ui/Icon';
import { BUILTIN_EMOJI, customEmojiTitle } from './emoji';

export interface EmojiPickerProps {
  /** Null: no custom section at all. */
  custom: { loading: boolean; list: CustomEmoji[] } | null;
  onPickUnicode(emoji: string): void;
  onPickCustom(emoji: CustomEmoji): void;
  onClose(): void;
}

export function EmojiPicker({ custom, onPickUnicode, onPickCustom, onClose }: EmojiPickerProps) {
  const { t } = useLocale();
  const root = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const press = (event: PointerEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) closeRef.current();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('pointerdown', press, true);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('pointerdown', press, true);
      document.removeEventListener('keydown', key);
    };
  }, []);

  return (
    <div className="emoji-picker" ref={root} role="dialog" aria-label={t('chat.reactionPicker.title')}>
      <header className="emoji-picker-header">
        <div>
          <h4 className="emoji-picker-title">{t('chat.reactionPicker.title')}</h4>
          <p className="emoji-picker-subtitle">{t('chat.reactionPicker.subtitle')}</p>
        </div>
        <button type="button" className="emoji-picker-close" onClick={onClose} aria-label={t('common.close')}>
          <Icon name="close" size={14} />
        </button>
      </header>
      <section className="emoji-picker-section" aria-label={t('chat.reactionPicker.unicodeAria')}>
        <h5 className="emoji-picker-section-title">{t('chat.reactionPicker.unicodeTitle')}</h5>
        <div className="emoji-picker-grid">
          {BUILTIN_EMOJI.map((emoji) => (
            <button
              key={emoji}
              type="button"
              className="emoji-picker-item emoji-text"
              aria-label={t('chat.reactionPicker.pickEmoji', { emoji })}
              title={emoji}
              onClick={() => onPickUnicode(emoji)}
            >
              {emoji}
            </button>
          ))}
        </div>
      </section>
      {custom ? (
        <section className="emoji-picker-section" aria-label={t('chat.reactionPicker.customAria')}>
          <h5 className="emoji-picker-section-title">{t('chat.reactionPicker.customTitle')}</h5>
          {custom.loading ? (
            <p className="emoji-picker-note">{t('chat.reactionPicker.loading')}</p>
          ) : custom.list.length === 0 ? (
            <p className="emoji-picker-note">{t('chat.reactionPicker.empty')}</p>
          ) : (
            <div className="emoji-picker-custom">
              {custom.list.map((emoji) => (
                <button
                  key={emoji.id}
                  type="button"
                  className="emoji-picker-custom-item"
                  title={customEmojiTitle(emoji)}
                  aria-label={t('chat.reactionPicker.pickEmoji', { emoji: emoji.name })}
                  onClick={() => onPickCustom(emoji)}
                >
                  <img src={emoji.imageUrl} alt="" loading="lazy" />
                  <span className="emoji-picker-custom-name">{emoji.name}</span>
                  {emoji.isExternal && emoji.sourceServerName ? (
                    <span className="emoji-picker-custom-source">{emoji.sourceServerName}</span>
                  ) : null}
                </button>
              ))}
            </div>
          )}
        </section>
      ) : null}
    </div>
  );
}
