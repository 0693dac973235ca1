/// <reference types="vite/client" />

// Build settings injected by the bundler (see vite.config.ts).
declare const __TELEGRAM_WIDGET_HOST__: string;
declare const __API_ENDPOINT__: string;
