import { AxiosError } from 'axios';
import { t } from '../i18n';

export interface ServiceErrorBody {
  code: string;
  message: string;
  metadata?: Record<string, unknown>;
}

/** The service's error body of a failed request, when it has one. */
export function serviceErrorOf(error: unknown): ServiceErrorBody | null {
  if (!(error instanceof AxiosError)) return null;
  const body: unknown = error.response?.data;
  if (!body || typeof body !== 'object') return null;
  const { code, message, metadata } = body as Record<string, unknown>;
  if (typeof code !== 'string' || code === '') return null;
  return {
    code,
    message: typeof message === 'string' ? message : '',
    metadata: metadata && typeof metadata === 'object' ? (metadata as Record<string, unknown>) : undefined,
  };
}

/** The service error code of a failed request, or null. */
export function serviceErrorCode(error: unknown): string | null {
  return serviceErrorOf(error)?.code ?? null;
}

function metadataParams(metadata: Record<string, unknown> | undefined): Record<string, string | number> {
  const params: Record<string, string | number> = {};
  if (!metadata) return params;
  for (const [name, value] of Object.entries(metadata)) {
    if (typeof value === 'number') params[name] = value;
    else if (value === null || value === undefined) params[name] = '';
    else if (typeof value === 'object') params[name] = JSON.stringify(value);
    else params[name] = String(value);
  }
  return params;
}

/** A failed request as a text for the user. */
export function describeError(
  error: unknown,
  fallbackKey: string = 'errors.common.unexpected',
  params?: Record<string, string | number>,
): string {
  const body = serviceErrorOf(error);
  if (body) {
    const key = `errors.api.${body.code}`;
    const text = t(key, metadataParams(body.metadata));
    if (text !== key) return text;
  }
  if (error instanceof AxiosError && !error.response) return t('errors.common.network');
  return t(fallbackKey, params);
}
