import type { AxiosRequestConfig } from 'axios';
import { api } from './http';

// Each endpoint operation resolves to the answer's body.
export const get = async <T>(url: string, params?: object, config?: AxiosRequestConfig): Promise<T> =>
  (await api.get<T>(url, { ...config, params })).data;
export const post = async <T>(url: string, body?: unknown, config?: AxiosRequestConfig): Promise<T> =>
  (await api.post<T>(url, body, config)).data;
export const patch = async <T>(url: string, body: unknown): Promise<T> => (await api.patch<T>(url, body)).data;
export const put = async <T>(url: string, body?: unknown): Promise<T> => (await api.put<T>(url, body)).data;
/** DELETE, optionally with a JSON body (reaction removal). */
export const del = async <T>(url: string, body?: unknown): Promise<T> =>
  (await api.delete<T>(url, body === undefined ? undefined : { data: body })).data;
