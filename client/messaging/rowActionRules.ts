// Which hover actions a message row offers, and the report body; no requests, no stores.

export type RowAction = 'reply' | 'pin' | 'react' | 'report' | 'edit' | 'delete';

export interface RowActionContext {
  /** Channel rows have replies and pins; conversation rows do not. */
  kind: 'channel' | 'conversation';
  own: boolean;
  isDeleted: boolean;
  canManageMessages: boolean;
  canAddReactions: boolean;
}

/**
 * The actions in bar order. Deleting stays with the author even for those who manage messages:
 * the bar never offers removing someone else's words.
 */
export function rowActions(ctx: RowActionContext): RowAction[] {
  if (ctx.isDeleted) return [];
  const actions: RowAction[] = [];
  if (ctx.kind === 'channel') actions.push('reply');
  if (ctx.kind === 'channel' && ctx.canManageMessages) actions.push('pin');
  if (ctx.canAddReactions) actions.push('react');
  if (!ctx.own) actions.push('report');
  if (ctx.own) actions.push('edit', 'delete');
  return actions;
}

export const REPORT_REASON_MAX = 500;

/** The report's body: the trimmed reason, or null when nothing but spaces was typed. */
export function reportBody(reason: string): { reason: string | null } {
  const trimmed = reason.trim().slice(0, REPORT_REASON_MAX);
  return { reason: trimmed === '' ? null : trimmed };
}
