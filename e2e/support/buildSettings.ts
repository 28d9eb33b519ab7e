// The build settings the client and the host were built with (config/parlint.env, or PARLINT_CONFIG).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export function buildSettings(): Record<string, string> {
  const file = resolve(import.meta.dirname, '../..', process.env.PARLINT_CONFIG ?? 'config/parlint.env');
  const settings: Record<string, string> = {};
  for (const raw of readFileSync(file, 'utf8').split('\n')) {
    const m = /^([A-Z0-9_]+)=(.*)$/.exec(raw.trim());
    if (m) settings[m[1]] = m[2].trim();
  }
  return settings;
}
