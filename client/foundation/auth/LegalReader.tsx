import { useEffect, useRef } from 'react';
import { useLocale } from '../i18n';
import type { LegalDocument } from './types';

interface LegalReaderProps {
  document: LegalDocument;
  onClose(): void;
}

/** Modal with the full text of one agreement. */
export function LegalReader({ document, onClose }: LegalReaderProps) {
  const { t } = useLocale();
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="legal-reader-backdrop" onClick={onClose}>
      <div
        className="legal-reader"
        role="dialog"
        aria-modal="true"
        aria-labelledby="legal-reader-title"
        onClick={(event) => event.stopPropagation()}
      >
        <header className="legal-reader-header">
          <div>
            <p className="auth-eyebrow">{document.eyebrow}</p>
            <h2 id="legal-reader-title">{document.title}</h2>
            <p className="legal-reader-summary">{document.summary}</p>
            <p className="legal-reader-version">{t('login.legal.version', { value: document.updatedAt })}</p>
          </div>
          <button ref={closeButton} type="button" className="legal-reader-close" onClick={onClose}>
            {t('common.close')}
          </button>
        </header>
        <div className="legal-reader-body">
          {document.sections.map((section, index) => (
            <section key={`${index}-${section.title}`} className="legal-reader-section">
              <h3>{section.title}</h3>
              {section.paragraphs?.map((paragraph, p) => <p key={p}>{paragraph}</p>)}
              {section.bullets && section.bullets.length > 0 ? (
                <ul>
                  {section.bullets.map((bullet, b) => (
                    <li key={b}>{bullet}</li>
                  ))}
                </ul>
              ) : null}
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
