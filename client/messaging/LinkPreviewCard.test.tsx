// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LinkPreviewCard } from './LinkPreviewCard';

afterEach(cleanup);

describe('the preview image', () => {
  it.each([
    ['https://a.io/cover.png', 'https://a.io/cover.png'],
    ['http://a.io/cover.png', 'http://a.io/cover.png'],
    ['javascript:alert(1)', null],
    ['data:image/svg+xml,<svg onload=alert(1)>', null],
    ['file:///etc/passwd', null],
    ['/relative.png', null],
  ])('%s', (imageUrl, drawn) => {
    const { container } = render(
      <LinkPreviewCard preview={{ url: 'https://a.io/page', title: 'Page', description: null, siteName: null, imageUrl }} />,
    );
    expect(container.querySelector('img')?.getAttribute('src') ?? null).toBe(drawn);
  });
});
