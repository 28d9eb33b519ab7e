// Who may import whom. The foundation never reaches a feature; a feature reaches the
// foundation and itself, and other features only through the foundation's registration points.
const FEATURES = '(messaging|voice|community|social|desktop)';

module.exports = {
  forbidden: [
    {
      name: 'foundation-imports-no-feature',
      comment: 'foundation/ must not import a feature folder; features plug in through foundation/shell/features.ts and registerHubFeatures.',
      severity: 'error',
      from: { path: '^foundation/' },
      to: { path: `^${FEATURES}/` },
    },
    {
      name: 'feature-imports-only-foundation-and-itself',
      comment: 'A feature imports the foundation and its own folder; another feature is reached through the registration points.',
      severity: 'error',
      from: { path: `^${FEATURES}/` },
      to: { path: `^${FEATURES}/`, pathNot: '^$1/' },
    },
    {
      name: 'test-support-stays-in-tests',
      comment: 'testing/ holds fakes and fixtures for tests; the app never loads them.',
      severity: 'error',
      from: { pathNot: '(\\.test\\.tsx?$|^testing/)' },
      to: { path: '^testing/' },
    },
    {
      name: 'no-cycles',
      comment: 'Import cycles make start-up order and test set-up depend on who is loaded first.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)(node_modules|dist)/' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] },
  },
};
