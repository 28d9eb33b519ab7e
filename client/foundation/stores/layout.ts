/** Order of every list of a server's layout: position, ties by id. */
import { compareText } from '../i18n';

export const byLayoutPosition = <T extends { id: string; position: number }>(a: T, b: T) =>
  a.position - b.position || compareText(a.id, b.id);
