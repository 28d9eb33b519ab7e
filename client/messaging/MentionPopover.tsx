import { Avatar } from '../foundation/shell/ui/Avatar';
import type { MentionEditor } from './useMentionEditor';

const presence = new Set(['online', 'idle', 'dnd', 'offline']);

/** The mention suggestions of a mention editor (composer and in-place edit); chosen without taking focus. */
export function MentionPopover({ editor }: { editor: MentionEditor }) {
  if (!editor.isSuggestionsOpen) return null;
  return (
    <div className="mention-popover" role="listbox" aria-label="Etiketleme önerileri">
      {editor.sections.map((section) => (
        <div key={section.key} className="mention-popover-section">
          <div className="mention-popover-title">{section.title}</div>
          {section.items.map((item) => {
            const index = editor.suggestions.indexOf(item);
            const active = index === editor.activeIndex;
            return (
              <button
                key={`${item.type}:${item.id}`}
                type="button"
                role="option"
                aria-selected={active}
                className={active ? 'mention-popover-item is-active' : 'mention-popover-item'}
                onMouseDown={(event) => {
                  event.preventDefault();
                  editor.applySuggestion(item);
                }}
                onMouseEnter={() => editor.setActiveIndex(index)}
              >
                {item.type === 'user' ? (
                  <span className="mention-popover-avatar">
                    <Avatar name={item.label} imageUrl={item.avatarUrl} size={24} />
                    <span className={`mention-popover-status is-${presence.has(item.status ?? '') ? item.status : 'offline'}`} />
                  </span>
                ) : (
                  <span className="mention-popover-role-dot" style={{ background: item.colorHex || '#5c6578' }} />
                )}
                <span className="mention-popover-label" style={item.type === 'user' && item.colorHex ? { color: item.colorHex } : undefined}>
                  {item.label}
                </span>
                <span className="mention-popover-secondary">{item.secondaryLabel}</span>
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
}
