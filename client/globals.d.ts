declare const __PARLINT_API_ORIGIN__: string;
declare const __PARLINT_WEB_ORIGIN__: string;
declare const __PARLINT_VERSION__: string;
/** Local and test builds: hooks end-to-end tests use to stand in for the media server. Release builds: false. */
declare const __PARLINT_TEST_HOOKS__: boolean;
