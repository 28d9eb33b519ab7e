import { Dialog } from '../shell/ui/Dialog';
import { useLocale } from '../i18n';
import type { LegalDocument } from './types';

interface LegalReaderProps {
  document: LegalDocument;
  onClose(): void;
}

/** Modal with the full text of one agreement. */
export function LegalReader({ document, onClose }: LegalReaderProps) {
  const { t } = useLocale();

  return (
    <Dialog labelledBy="legal-reader-title" onClose={onClose} closeOn="click" backdropClassName="legal-reader-backdrop" panelClassName="legal-reader">
      <header className="legal-reader-header">
        <div>
          <p className="auth-eyebrow">{document.eyebrow}</p>
          <h2 id="legal-reader-title">{document.title}</h2>
          <p className="legal-reader-summary">{document.summary}</p>
          <p className="legal-reader-version">{t('login.legal.version', { value: document.updatedAt })}</p>
        </div>
        <button type="button" className="legal-reader-close" onClick={onClose} data-autofocus>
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
    </Dialog>
  );
}
