// The member list panel's data: directory pages merged with the live member list, rendered in steps.
import type { Member } from '../foundation/records';

export const FIRST_RENDER = 120;
export const RENDER_STEP = 80;
/** The next step is taken this close to the end of the list. */
export const NEAR_END_PX = 240;
/** A list whose content is not taller than its box by this much does not fill it. */
export const FILL_SLACK_PX = 48;

/**
 * The members to show: the fetched directory pages, each in its live form. Live events keep the
 * member list current, so someone who left is dropped and someone who joined appears once their
 * place in the directory's order (by username) has been fetched.
 */
export function mergedMembers(
  directory: readonly Member[] | undefined,
  live: readonly Member[] | undefined,
  complete: boolean,
): readonly Member[] {
  if (!directory) return live ?? [];
  if (!live) return directory;
  const current = new Map(live.map((member) => [member.userId, member]));
  const out: Member[] = [];
  const fetched = new Set<string>();
  for (const member of directory) {
    const fresh = current.get(member.userId);
    if (!fresh || fetched.has(member.userId)) continue;
    fetched.add(member.userId);
    out.push(fresh);
  }
  const last = directory.length ? directory[directory.length - 1].username : '';
  for (const member of live) {
    if (fetched.has(member.userId)) continue;
    if (complete || member.username < last) out.push(member);
  }
  return out;
}

export type ListStep = 'render' | 'fetch' | 'none';

/** What the next step is when the list nears its end (or does not fill its box). */
export function nextListStep(state: { rendered: number; loaded: number; canFetch: boolean; loading: boolean }): ListStep {
  if (state.rendered < state.loaded) return 'render';
  if (state.canFetch && !state.loading) return 'fetch';
  return 'none';
}

export function needsMore(box: { scrollTop: number; scrollHeight: number; clientHeight: number }): boolean {
  return box.scrollHeight <= box.clientHeight + FILL_SLACK_PX || box.scrollHeight - box.scrollTop - box.clientHeight <= NEAR_END_PX;
}
