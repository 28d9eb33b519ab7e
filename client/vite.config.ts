import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';

// Service origins are build settings; the default build talks to the local stand-in service.
const apiOrigin = process.env.PARLINT_API_ORIGIN ?? 'http://127.0.0.1:8787';
const webOrigin = process.env.PARLINT_WEB_ORIGIN ?? apiOrigin;

export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  publicDir: resolve(import.meta.dirname, 'static'),
  plugins: [react()],
  define: {
    __PARLINT_API_ORIGIN__: JSON.stringify(apiOrigin),
    __PARLINT_WEB_ORIGIN__: JSON.stringify(webOrigin),
    __PARLINT_VERSION__: JSON.stringify(process.env.npm_package_version ?? '0.1.2'),
  },
  build: {
    outDir: resolve(import.meta.dirname, '../dist'),
    emptyOutDir: true,
    // The host's engine is Chromium 102; current browsers run the same output.
    target: ['chrome102', 'firefox115', 'safari16'],
    cssTarget: ['chrome102'],
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: resolve(import.meta.dirname, 'index.html'),
      output: {
        // Screens loaded on first use get chunks of their own; the entry stays index-[hash].js.
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: (info) =>
          info.names?.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { port: 5173, strictPort: true },
  test: {
    environment: 'node',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**'],
  },
});
