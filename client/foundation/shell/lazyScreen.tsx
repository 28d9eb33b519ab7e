// Screens that are not needed at first paint: their code loads when they are first shown.
// Feature register modules use this for the slots they fill.
import { lazy, Suspense, type ComponentType } from 'react';

/** A component that loads `name` from the module on first render and shows nothing meanwhile. */
export function lazyScreen<P extends object, M extends Record<string, unknown>>(
  load: () => Promise<M>,
  name: keyof M & string,
): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: (await load())[name] as ComponentType<P> }));
  function LazyScreen(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  LazyScreen.displayName = `Lazy(${name})`;
  return LazyScreen;
}
