import './LoadingScreen.css';
import { useLocale } from '../i18n';
import { BrandedText } from './ui/BrandedText';

export function LoadingScreen() {
  const { t } = useLocale();
  return (
    <div className="loading-screen" role="status" aria-busy="true">
      <div className="loading-card">
        <span className="brand-mark is-animated" aria-hidden="true" />
        <span className="kicker">
          <BrandedText text={t('app.page.loading.kicker')} />
        </span>
        <h1 className="loading-title">{t('app.page.loading.title')}</h1>
        <p className="loading-body">{t('app.page.loading.body')}</p>
        <div className="loading-status">
          <span className="spinner" aria-hidden="true" />
          {t('app.page.loading.status')}
        </div>
      </div>
    </div>
  );
}
