// The throttle lives with the hub's typing methods; re-exported for the composer.
export * from '../foundation/hub/typingThrottle';
