/*
 * Publishes the stored VAPID public key, and records or removes the caller's web push
 * subscriptions.
 */
#include <algorithm>

#include "api/handlers.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {
namespace {

HttpResponse vapid(const Services& s, Ctx&) {
  auto key = s.store.setting("vapid_public");
  // Without the vapid_public setting, push answers 503.
  if (!key) return fail(503, "Push is not available");
  return reply(200, {{"public_key", *key}});
}

HttpResponse push_subscribe(const Services& s, Ctx& c) {
  auto endpoint = text_field(c.body, "endpoint");
  if (endpoint.rfind("https://", 0) != 0 || endpoint.size() > 2048) {
    return fail(400, "A subscription needs an https endpoint");
  }
  // A keys value that is missing or not an object leaves both keys empty, which the check below
  // refuses. Both keys must be 1 to 256 bytes, and the endpoint must be https and at most 2048
  // bytes.
  const json* keys =
      c.body.contains("keys") && c.body["keys"].is_object() ? &c.body["keys"] : nullptr;
  PushSubscription sub{endpoint, keys ? text_field(*keys, "p256dh") : "",
                       keys ? text_field(*keys, "auth") : ""};
  if (sub.p256dh.empty() || sub.auth.empty() || sub.p256dh.size() > 256 || sub.auth.size() > 256) {
    return fail(400, "A subscription needs keys.p256dh and keys.auth");
  }
  s.store.add_push(c.user.id, sub, s.config.clock());
  return reply(201, {{"ok", true}});
}

HttpResponse push_unsubscribe(const Services& s, Ctx& c) {
  auto endpoint = text_field(c.body, "endpoint");
  if (endpoint.empty()) return fail(400, "endpoint is required");
  // Removal is limited to the caller's own subscriptions, and an unknown endpoint still answers
  // ok.
  s.store.remove_push(c.user.id, endpoint);
  return ok();
}

}  // namespace

std::span<const Route> push_routes() {
  static constexpr Route routes[] = {
      {"GET", "push/vapid-key", vapid},
      {"POST", "push/subscribe", push_subscribe},
      {"POST", "push/unsubscribe", push_unsubscribe},
  };
  return routes;
}

}  // namespace tindrel::svc::api
