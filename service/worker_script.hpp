// The service worker script served at /sw.js.
#pragma once

namespace tindrel::svc {

extern const char* const kServiceWorker;

}  // namespace tindrel::svc
