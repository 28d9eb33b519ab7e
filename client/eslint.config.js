// One ESLint configuration for the client, the end-to-end tests and the benchmarks.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const TRANSPORT_MESSAGE =
  'Components call a feature\'s actions; the REST client, its *Api groups and authorizedFetch are for actions, stores and hub handlers.';

// Run from the repository root (see the lint script): one file serves client/, e2e/ and bench/.
export default tseslint.config(
  { ignores: ['**/node_modules/**', 'dist/**', 'client/static/**', 'e2e/test-results/**', 'e2e/playwright-report/**'] },
  {
    files: ['client/**/*.{ts,tsx}', 'e2e/**/*.ts'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      'no-empty': ['error', { allowEmptyCatch: true }],
      'no-eval': 'error',
      'prefer-const': ['error', { destructuring: 'all' }],
    },
  },
  {
    // Tests read the service's JSON answers as they come; typing every answer would restate the service.
    files: ['e2e/**/*.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    files: ['client/**/*.tsx'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Views call actions, never the transport.
    files: ['client/**/*.tsx'],
    ignores: ['**/*.test.tsx'],
    rules: {
      '@typescript-eslint/no-restricted-imports': [
        'error',
        {
          patterns: [
            { regex: '(^|/)api/(?!errors$)[^/]+$', allowTypeImports: true, message: TRANSPORT_MESSAGE },
            {
              regex: '(^|/)api$',
              importNamePattern: '^(api|authorizedFetch|getValidAccessToken|refreshSession|\\w*Api)$',
              allowTypeImports: true,
              message: TRANSPORT_MESSAGE,
            },
          ],
        },
      ],
    },
  },
  {
    files: ['bench/**/*.mjs'],
    extends: [js.configs.recommended],
    // Benchmarks also hand functions to the browser page, hence both sets of globals.
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    rules: { 'no-empty': ['error', { allowEmptyCatch: true }] },
  },
);
