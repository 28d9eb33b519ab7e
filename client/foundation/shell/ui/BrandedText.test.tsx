// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { BrandedText } from './BrandedText';

afterEach(cleanup);

describe('product name in text', () => {
  it.each([
    ['Parlint', 'Parlint', 1],
    ['Parlint hazırlanıyor', 'Parlint hazırlanıyor', 1],
    ["Parlint'e giriş yap, Parlint", "Parlint'e giriş yap, Parlint", 2],
    ['Ayarlar', 'Ayarlar', 0],
  ])('%s keeps its text and marks the name as English', (text, shown, names) => {
    const { container } = render(
      <div lang="tr">
        <BrandedText text={text} />
      </div>,
    );
    expect(container.textContent).toBe(shown);
    const marked = [...container.querySelectorAll('span[lang="en"]')];
    expect(marked.map((el) => el.textContent)).toEqual(Array(names).fill('Parlint'));
  });
});
