import { mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

// Bundles a few of the client's own modules into one script for a bare page, so a spec
// can drive real client code against the real service without the whole shell.
export const clientDir = path.resolve(import.meta.dirname, '../../client');
const clientRequire = createRequire(path.join(clientDir, 'package.json'));

/** Import specifier (quoted) of a client source file. */
export const clientModule = (p: string) => JSON.stringify(path.join(clientDir, p));
/** Import specifier (quoted) of a package installed for the client: the entry lives outside it. */
export const clientPackage = (name: string) => JSON.stringify(clientRequire.resolve(name));

export async function bundleClientHarness(
  origin: string,
  name: string,
  entryLines: string[],
): Promise<{ script: string; styles: string[] }> {
  const dir = mkdtempSync(path.join(tmpdir(), 'parlint-harness-'));
  const entry = path.join(dir, 'entry.ts');
  writeFileSync(entry, entryLines.join('\n'));
  const out = path.join(dir, 'out');
  const { build } = await import(clientRequire.resolve('vite'));
  await build({
    configFile: false,
    root: clientDir,
    logLevel: 'error',
    define: {
      __PARLINT_API_ORIGIN__: JSON.stringify(origin),
      __PARLINT_WEB_ORIGIN__: JSON.stringify(origin),
      __PARLINT_LIVEKIT_URL__: JSON.stringify('ws://127.0.0.1:1'),
      __PARLINT_VERSION__: JSON.stringify('0.0.0-test'),
      __PARLINT_TEST_HOOKS__: 'false',
      'process.env.NODE_ENV': JSON.stringify('production'),
    },
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: false,
      target: 'chrome102',
      cssCodeSplit: false,
      lib: { entry, formats: ['iife'], name, fileName: () => 'harness.js' },
    },
  });
  const styles = readdirSync(out)
    .filter((f) => f.endsWith('.css'))
    .map((f) => path.join(out, f));
  return { script: path.join(out, 'harness.js'), styles };
}
