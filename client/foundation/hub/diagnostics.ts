/**
 * The message of an error for console diagnostics. Request errors carry their request,
 * bearer token included, so only the text is logged.
 */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}
