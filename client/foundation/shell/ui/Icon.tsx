export type IconName =
  | 'hash'
  | 'speaker'
  | 'settings'
  | 'plus'
  | 'close'
  | 'minimize'
  | 'maximize'
  | 'restore'
  | 'bell'
  | 'home'
  | 'mic'
  | 'headphones'
  | 'logout'
  | 'chevron-down'
  | 'users'
  | 'chat'
  | 'check'
  | 'wifi-off'
  | 'user'
  | 'globe'
  | 'app'
  | 'server'
  | 'screen'
  | 'smile'
  | 'at';

/** One icon of the sprite in static/icons.svg; decorative unless given a label. */
export function Icon({ name, size = 18, label, className }: { name: IconName; size?: number; label?: string; className?: string }) {
  return (
    <svg
      className={className ? `icon ${className}` : 'icon'}
      width={size}
      height={size}
      aria-hidden={label ? undefined : true}
      role={label ? 'img' : undefined}
      aria-label={label}
      focusable="false"
    >
      <use href={`/icons.svg#icon-${name}`} />
    </svg>
  );
}
