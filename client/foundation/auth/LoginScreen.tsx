import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { describeError } from '../api/errors';
import { APP_VERSION } from '../config';
import { useLocale } from '../i18n';
import { LegalReader } from './LegalReader';
import { loadLegalDocuments, login, register } from './actions';
import type { LegalDocument } from './types';
import {
  DISPLAY_NAME_MAX_LENGTH,
  PASSWORD_MIN_LENGTH,
  USERNAME_MAX_LENGTH,
  USERNAME_MIN_LENGTH,
  USERNAME_PATTERN_SOURCE,
  buildRegisterRequest,
  emptyAuthForm,
  findInvalidField,
  isAccepted,
  normalizeUsername,
  requiredDocuments,
  type AuthField,
  type AuthFormValues,
  type AuthMode,
} from './validation';
import './auth.css';

const FEATURES = [
  { number: '01', key: 'security' },
  { number: '02', key: 'chat' },
  { number: '03', key: 'voice' },
] as const;

export function LoginScreen() {
  const { t } = useLocale();

  const [mode, setMode] = useState<AuthMode>('login');
  const [values, setValues] = useState<AuthFormValues>(emptyAuthForm);
  const [formError, setFormError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [documents, setDocuments] = useState<LegalDocument[] | null>(null);
  const [legalLoading, setLegalLoading] = useState(false);
  const [legalError, setLegalError] = useState<string | null>(null);
  const [accepted, setAccepted] = useState<Record<string, string>>({});
  const [readerSlug, setReaderSlug] = useState<string | null>(null);

  const mounted = useRef(true);
  const legalRequest = useRef<Promise<void> | null>(null);
  const formRef = useRef<HTMLFormElement>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The agreements load once per screen, when registration is first shown (again after a failure).
  useEffect(() => {
    if (mode !== 'register' || documents !== null || legalRequest.current) return;
    setLegalLoading(true);
    setLegalError(null);
    legalRequest.current = loadLegalDocuments()
      .then((loaded) => {
        if (!mounted.current) return;
        setDocuments(loaded);
      })
      .catch((error: unknown) => {
        if (mounted.current) setLegalError(describeError(error, 'login.error.legalUnavailable'));
      })
      .finally(() => {
        legalRequest.current = null;
        if (mounted.current) setLegalLoading(false);
      });
  }, [mode, documents]);

  const setField = (field: AuthField, value: string) => {
    setValues((current) => ({ ...current, [field]: field === 'username' ? normalizeUsername(value) : value }));
  };

  const switchMode = () => {
    setMode((current) => (current === 'login' ? 'register' : 'login'));
    setFormError(null);
    setLegalError(null);
    setReaderSlug(null);
    setAccepted({});
    setValues((current) => ({
      ...current,
      identifier: [current.identifier, current.email, current.username].find((value) => value !== '') ?? '',
    }));
  };

  const toggleDocument = (document: LegalDocument, checked: boolean) => {
    setAccepted((current) => {
      const next = { ...current };
      if (checked) next[document.slug] = document.version;
      else delete next[document.slug];
      return next;
    });
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (submitting) return;
    setFormError(null);

    const invalid = findInvalidField(mode, values);
    if (invalid) {
      const input = formRef.current?.querySelector<HTMLInputElement>(`[name="${invalid}"]`);
      input?.focus();
      if (invalid === 'username') setFormError(t('login.usernameHint'));
      else input?.reportValidity();
      return;
    }

    setSubmitting(true);
    try {
      if (mode === 'register') {
        const required = requiredDocuments(documents ?? []);
        if (legalLoading || required.length === 0) {
          setFormError(t('login.error.legalLoadingRetry'));
          return;
        }
        if (!required.every((document) => isAccepted(document, accepted))) {
          setFormError(t('login.error.legalAcceptanceRequired'));
          return;
        }
        await register(buildRegisterRequest(values, documents ?? []));
      } else {
        await login({ identifier: values.identifier, password: values.password });
      }
    } catch (error) {
      if (mounted.current) setFormError(describeError(error, 'login.error.generic'));
    } finally {
      if (mounted.current) setSubmitting(false);
    }
  };

  const closeReader = useCallback(() => setReaderSlug(null), []);
  const required = requiredDocuments(documents ?? []);
  const readerDocument = readerSlug ? (documents ?? []).find((document) => document.slug === readerSlug) : undefined;
  const isRegister = mode === 'register';

  return (
    <div className="auth-layout">
      <section className="auth-hero" aria-labelledby="auth-hero-title">
        <div className="auth-brand">
          <span className="auth-brand-mark" aria-hidden="true">
            NS
          </span>
          <span className="auth-brand-text">
            <span className="auth-brand-product">{t('login.hero.product')}</span>
            <span className="auth-brand-name">Parlint</span>
          </span>
        </div>
        <h1 id="auth-hero-title" className="auth-hero-title">
          {t('login.hero.title')}
        </h1>
        <p className="auth-hero-body">{t('login.hero.body')}</p>
        <ul className="auth-features">
          {FEATURES.map(({ number, key }) => (
            <li key={key} className="auth-feature">
              <span className="auth-feature-number">{number}</span>
              <span className="auth-feature-text">
                <strong>{t(`login.hero.feature.${key}.title`)}</strong>
                <span>{t(`login.hero.feature.${key}.body`)}</span>
              </span>
            </li>
          ))}
        </ul>
      </section>

      <section className="auth-card" aria-labelledby="auth-card-title">
        <div className="auth-card-top">
          <span className="auth-pill">{t(isRegister ? 'login.mode.register' : 'login.mode.welcomeBack')}</span>
          <span className="auth-version">v{APP_VERSION}</span>
        </div>
        <h2 id="auth-card-title" className="auth-title">
          {t(isRegister ? 'login.title.register' : 'login.title.login')}
        </h2>
        <p className="auth-subtitle">{t(isRegister ? 'login.subtitle.register' : 'login.subtitle.login')}</p>

        <form ref={formRef} className="auth-form" onSubmit={submit} aria-busy={submitting}>
          {isRegister ? (
            <>
              <label className="auth-field">
                <span className="auth-label">{t('login.field.username')}</span>
                <input
                  name="username"
                  type="text"
                  value={values.username}
                  onChange={(event) => setField('username', event.target.value)}
                  placeholder={t('login.placeholder.username')}
                  title={t('login.usernameHint')}
                  required
                  minLength={USERNAME_MIN_LENGTH}
                  maxLength={USERNAME_MAX_LENGTH}
                  pattern={USERNAME_PATTERN_SOURCE}
                  autoComplete="username"
                  autoCapitalize="none"
                  autoCorrect="off"
                  spellCheck={false}
                />
                <span className="auth-hint">{t('login.usernameHint')}</span>
              </label>
              <label className="auth-field">
                <span className="auth-label">{t('login.field.displayName')}</span>
                <input
                  name="displayName"
                  type="text"
                  value={values.displayName}
                  onChange={(event) => setField('displayName', event.target.value)}
                  placeholder={t('login.placeholder.displayName')}
                  maxLength={DISPLAY_NAME_MAX_LENGTH}
                  autoComplete="nickname"
                />
              </label>
              <label className="auth-field">
                <span className="auth-label">{t('login.field.email')}</span>
                <input
                  name="email"
                  type="email"
                  value={values.email}
                  onChange={(event) => setField('email', event.target.value)}
                  placeholder={t('login.placeholder.email')}
                  required
                  autoComplete="email"
                  spellCheck={false}
                />
              </label>
            </>
          ) : (
            <label className="auth-field">
              <span className="auth-label">{t('login.field.identifier')}</span>
              <input
                name="identifier"
                type="text"
                value={values.identifier}
                onChange={(event) => setField('identifier', event.target.value)}
                placeholder={t('login.placeholder.identifier')}
                required
                autoComplete="username"
                autoCapitalize="none"
                autoCorrect="off"
                spellCheck={false}
              />
            </label>
          )}

          <label className="auth-field">
            <span className="auth-label">{t('login.field.password')}</span>
            <input
              name="password"
              type="password"
              value={values.password}
              onChange={(event) => setField('password', event.target.value)}
              placeholder={t(isRegister ? 'login.placeholder.passwordRegister' : 'login.placeholder.passwordLogin')}
              required
              minLength={PASSWORD_MIN_LENGTH}
              autoComplete={isRegister ? 'new-password' : 'current-password'}
            />
          </label>

          {isRegister ? (
            <fieldset className="auth-legal">
              <legend className="auth-legal-title">{t('login.legal.title')}</legend>
              <p className="auth-legal-subtitle">{t('login.legal.subtitle')}</p>
              {legalLoading ? <p className="auth-legal-status">{t('login.legal.loading')}</p> : null}
              {legalError ? (
                <p className="auth-legal-error" role="alert">
                  {legalError}
                </p>
              ) : null}
              {required.map((document) => (
                <div key={document.slug} className="auth-legal-row">
                  <input
                    id={`legal-${document.slug}`}
                    type="checkbox"
                    checked={isAccepted(document, accepted)}
                    onChange={(event) => toggleDocument(document, event.target.checked)}
                  />
                  <label htmlFor={`legal-${document.slug}`} className="auth-legal-text">
                    <strong>{document.title}</strong>
                    <span>{document.summary}</span>
                    <span className="auth-legal-version">{t('login.legal.version', { value: document.updatedAt })}</span>
                  </label>
                  <button type="button" className="auth-legal-open" onClick={() => setReaderSlug(document.slug)}>
                    {t('login.legal.open')}
                  </button>
                </div>
              ))}
            </fieldset>
          ) : null}

          {formError ? (
            <p className="auth-error" role="alert">
              {formError}
            </p>
          ) : null}

          <button type="submit" className="auth-submit" disabled={submitting}>
            {submitting ? t('login.submit.loading') : t(isRegister ? 'login.submit.register' : 'login.submit.login')}
          </button>
        </form>

        <p className="auth-switch">
          <span>{t(isRegister ? 'login.switch.loginPrefix' : 'login.switch.registerPrefix')}</span>{' '}
          <button type="button" className="auth-switch-action" onClick={switchMode}>
            {t(isRegister ? 'login.switch.loginAction' : 'login.switch.registerAction')}
          </button>
        </p>
      </section>

      {readerDocument ? <LegalReader document={readerDocument} onClose={closeReader} /> : null}
    </div>
  );
}
