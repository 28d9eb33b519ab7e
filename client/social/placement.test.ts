import { describe, expect, it } from 'vitest';
import { popoutPosition } from './placement';

const card = { width: 340, height: 440 };

describe('popout placement', () => {
  it.each([
    ['room on the right: beside the anchor, lifted 24 px', { top: 200, left: 100, right: 300 }, { width: 1280, height: 800 }, { top: 176, left: 318 }],
    ['exactly 16 px left on the right still opens right', { top: 200, left: 700, right: 906 }, { width: 1280, height: 800 }, { top: 176, left: 924 }],
    ['near the right edge: left of the anchor', { top: 200, left: 1000, right: 1200 }, { width: 1280, height: 800 }, { top: 176, left: 642 }],
    ['near the top: held 16 px down', { top: 10, left: 100, right: 300 }, { width: 1280, height: 800 }, { top: 16, left: 318 }],
    ['near the bottom: the card ends 16 px above it', { top: 760, left: 100, right: 300 }, { width: 1280, height: 800 }, { top: 344, left: 318 }],
    ['a window shorter than the card: top margin wins', { top: 300, left: 100, right: 300 }, { width: 1280, height: 400 }, { top: 16, left: 318 }],
    ['a narrow window: left side clamped to the margin', { top: 200, left: 200, right: 560 }, { width: 600, height: 800 }, { top: 176, left: 16 }],
    ['a 900 px window with the anchor in the middle opens right', { top: 300, left: 300, right: 520 }, { width: 900, height: 600 }, { top: 144, left: 538 }],
  ])('%s', (_name, anchor, viewport, expected) => {
    expect(popoutPosition(anchor, card, viewport)).toEqual(expected);
  });
});
