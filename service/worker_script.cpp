/*
 * Holds the service worker source as one raw string literal: it takes control of pages on install
 * and activation, shows each push as a notification carrying its channel id, and on a click posts
 * that id to open windows in turn until one can be focused, opening the root page when none can.
 */
#include "worker_script.hpp"

namespace tindrel::svc {

// Push data that is not JSON becomes the notification body as text; a missing title falls back to
// the product name.
const char* const kServiceWorker =
    R"js(// Service worker of the local service: shows pushes, and tells the page which channel a
// clicked notification belongs to.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('push', (event) => {
  let data = {};
  try {
    data = event.data ? event.data.json() : {};
  } catch {
    data = { body: event.data ? event.data.text() : '' };
  }
  event.waitUntil(
    self.registration.showNotification(data.title || 'tindrel', {
      body: data.body || '',
      data: { channel_id: data.channel_id },
    }),
  );
});
self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  const channel_id = event.notification.data ? event.notification.data.channel_id : undefined;
  event.waitUntil(
    self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((list) => {
      for (const client of list) {
        client.postMessage({ type: 'notification-click', channel_id });
        if ('focus' in client) return client.focus();
      }
      return self.clients.openWindow('/');
    }),
  );
});
)js";

}  // namespace tindrel::svc
