import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { LoginScreen, useAuthStore } from './foundation/auth';
import { useLocale } from './foundation/i18n';
import './foundation/styles/tokens.css';
import './foundation/styles/base.css';
import './foundation/styles/placeholder.css';

// Until the application shell arrives: the login screen, or who is signed in.
function SignedIn() {
  const { locale } = useLocale();
  const user = useAuthStore((s) => s.user);
  const logout = useAuthStore((s) => s.logout);
  const name = user?.displayName || user?.username || '';
  return (
    <main className="app-stage signed-in-placeholder">
      <p>{locale === 'tr' ? `${name} olarak giriş yapıldı` : `Signed in as ${name}`}</p>
      <button type="button" onClick={() => void logout()}>
        Çıkış yap
      </button>
    </main>
  );
}

function Root() {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  return isAuthenticated ? (
    <SignedIn />
  ) : (
    <main className="login-stage">
      <LoginScreen />
    </main>
  );
}

useAuthStore.getState().initFromStorage();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
