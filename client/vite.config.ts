import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// Build settings come from the same file CMake and the scripts read (config/parlint.env, or
// the file named by PARLINT_CONFIG), so the client and the host's security policy agree.
function readBuildSettings(file: string): Record<string, string> {
  const settings: Record<string, string> = {};
  for (const raw of readFileSync(file, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const m = /^([A-Z0-9_]+)=(.*)$/.exec(line);
    if (!m) throw new Error(`${file}: not a KEY=value line: ${line}`);
    settings[m[1]] = m[2].trim();
  }
  return settings;
}
const settingsFile = resolve(import.meta.dirname, '..', process.env.PARLINT_CONFIG ?? 'config/parlint.env');
const settings = readBuildSettings(settingsFile);
function setting(key: string): string {
  const value = settings[key];
  if (value === undefined) throw new Error(`${settingsFile}: missing setting ${key}`);
  return value;
}

export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  publicDir: resolve(import.meta.dirname, 'static'),
  plugins: [react()],
  define: {
    __PARLINT_API_ORIGIN__: JSON.stringify(setting('PARLINT_API_ORIGIN')),
    __PARLINT_WEB_ORIGIN__: JSON.stringify(setting('PARLINT_WEB_ORIGIN')),
    __PARLINT_LIVEKIT_URL__: JSON.stringify(setting('PARLINT_LIVEKIT_URL')),
    __PARLINT_VERSION__: JSON.stringify(setting('PARLINT_VERSION')),
    __PARLINT_TEST_HOOKS__: JSON.stringify(setting('PARLINT_TEST_OVERRIDES') === 'ON'),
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
