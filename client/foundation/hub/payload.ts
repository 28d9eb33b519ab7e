// Reading hub payloads: the service's events are plain JSON objects whose fields may be missing.

export type Payload = Record<string, unknown>;

export function isObject(value: unknown): value is Payload {
  return !!value && typeof value === 'object';
}

/** A non-empty string field, or null. */
export function str(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

export function optionalText(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A trimmed text field, or the fallback's text when it is blank or missing. */
export function trimmedOr(value: unknown, fallback: () => string): string {
  const text = typeof value === 'string' ? value.trim() : '';
  return text !== '' ? text : fallback();
}
