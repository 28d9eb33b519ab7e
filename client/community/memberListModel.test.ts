import { describe, expect, it } from 'vitest';
import type { Member } from '../foundation/records';
import { member as fixture } from '../testing/fixtures';
import { FIRST_RENDER, mergedMembers, needsMore, nextListStep, RENDER_STEP } from './memberListModel';

const member = (username: string, fields: Partial<Member> = {}): Member => fixture(`id-${username}`, { username, displayName: username, ...fields });
const names = (list: readonly Member[]) => list.map((m) => m.username);

describe('directory pages merged with the live member list', () => {
  const pages = [member('ada'), member('bo'), member('cy')];

  it('shows each fetched member in its live form and drops who left', () => {
    const live = [member('ada', { status: 'offline' }), member('cy', { roleIds: ['mod'] })];
    const merged = mergedMembers(pages, live, false);
    expect(names(merged)).toEqual(['ada', 'cy']);
    expect(merged[0].status).toBe('offline');
    expect(merged[1].roleIds).toEqual(['mod']);
  });

  it('a newcomer appears once their place in the directory order has been fetched', () => {
    const live = [...pages, member('bea'), member('zed')];
    expect(names(mergedMembers(pages, live, false))).toEqual(['ada', 'bo', 'cy', 'bea']);
    expect(names(mergedMembers(pages, live, true))).toEqual(['ada', 'bo', 'cy', 'bea', 'zed']);
  });

  it('without a live list the pages show as they are, and without pages the live list', () => {
    expect(mergedMembers(pages, undefined, false)).toBe(pages);
    expect(names(mergedMembers(undefined, [member('x')], false))).toEqual(['x']);
  });
});

describe('incremental rendering', () => {
  it('300 loaded members render as 120, 200, 280 and 300 before the next page is fetched', () => {
    let rendered = FIRST_RENDER;
    const seen = [rendered];
    for (;;) {
      const step = nextListStep({ rendered, loaded: 300, canFetch: true, loading: false });
      if (step !== 'render') {
        expect(step).toBe('fetch');
        break;
      }
      rendered = Math.min(rendered + RENDER_STEP, 300);
      seen.push(rendered);
    }
    expect(seen).toEqual([120, 200, 280, 300]);
    expect(nextListStep({ rendered: 300, loaded: 300, canFetch: true, loading: true })).toBe('none');
    expect(nextListStep({ rendered: 300, loaded: 300, canFetch: false, loading: false })).toBe('none');
  });

  it.each([
    ['far from the end', { scrollTop: 0, scrollHeight: 2000, clientHeight: 500 }, false],
    ['within 240 px of the end', { scrollTop: 1260, scrollHeight: 2000, clientHeight: 500 }, true],
    ['not filling its box', { scrollTop: 0, scrollHeight: 540, clientHeight: 500 }, true],
  ])('%s', (_name, box, expected) => {
    expect(needsMore(box)).toBe(expected);
  });
});
