import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import logoUrl from './foundation/assets/128x128.png';
import './foundation/styles/placeholder.css';

function Placeholder() {
  return (
    <main className="placeholder">
      <img src={logoUrl} width={128} height={128} alt="Parlint" />
      <h1>Parlint</h1>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
