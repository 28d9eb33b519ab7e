import { useState } from 'react';

/** Upper-cased first letters of the first two words ("Night Shift" → "NS"). */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const letters = words.slice(0, 2).map((word) => Array.from(word)[0] ?? '');
  return letters.join('').toLocaleUpperCase() || '?';
}

export interface AvatarProps {
  name: string;
  imageUrl?: string | null;
  size?: number;
  /** A presence dot in this colour, titled with its label. */
  status?: { color: string; label: string } | null;
  className?: string;
}

export function Avatar({ name, imageUrl, size = 32, status, className }: AvatarProps) {
  const [broken, setBroken] = useState(false);
  const showImage = !!imageUrl && !broken;
  return (
    <span className={className ? `avatar ${className}` : 'avatar'} style={{ width: size, height: size }}>
      {showImage ? (
        <img src={imageUrl!} alt="" onError={() => setBroken(true)} draggable={false} />
      ) : (
        <span className="avatar-initials" style={{ fontSize: Math.max(10, Math.round(size * 0.38)) }}>
          {initialsOf(name)}
        </span>
      )}
      {status ? <span className="avatar-status" style={{ background: status.color }} title={status.label} /> : null}
    </span>
  );
}
