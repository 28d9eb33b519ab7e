declare const __PARLINT_API_ORIGIN__: string;
declare const __PARLINT_WEB_ORIGIN__: string;
declare const __PARLINT_VERSION__: string;
