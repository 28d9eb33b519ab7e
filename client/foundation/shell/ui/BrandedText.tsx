import { Fragment } from 'react';

export const PRODUCT_NAME = 'Parlint';

/**
 * Text in which the product name keeps its own spelling: under an uppercasing style a Turkish
 * page would otherwise write it with a dotted capital I.
 */
export function BrandedText({ text }: { text: string }) {
  const parts = text.split(PRODUCT_NAME);
  if (parts.length === 1) return <>{text}</>;
  return (
    <>
      {parts.map((part, index) => (
        <Fragment key={index}>
          {index > 0 ? (
            <span lang="en" translate="no">
              {PRODUCT_NAME}
            </span>
          ) : null}
          {part}
        </Fragment>
      ))}
    </>
  );
}
