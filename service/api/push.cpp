#include <algorithm>

#include "api/handlers.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {

HttpResponse PushApi::vapid(Ctx&) {
  auto key = store.setting("vapid_public");
  if (!key) return fail(503, "Push is not available");
  return reply(200, {{"public_key", *key}});
}

HttpResponse PushApi::push_subscribe(Ctx& c) {
  auto endpoint = text_field(c.body, "endpoint");
  if (endpoint.rfind("https://", 0) != 0 || endpoint.size() > 2048) {
    return fail(400, "A subscription needs an https endpoint");
  }
  const json* keys =
      c.body.contains("keys") && c.body["keys"].is_object() ? &c.body["keys"] : nullptr;
  PushSubscription s{endpoint, keys ? text_field(*keys, "p256dh") : "",
                     keys ? text_field(*keys, "auth") : ""};
  if (s.p256dh.empty() || s.auth.empty() || s.p256dh.size() > 256 || s.auth.size() > 256) {
    return fail(400, "A subscription needs keys.p256dh and keys.auth");
  }
  store.add_push(c.user.id, s, config.clock());
  return reply(201, {{"ok", true}});
}

HttpResponse PushApi::push_unsubscribe(Ctx& c) {
  auto endpoint = text_field(c.body, "endpoint");
  if (endpoint.empty()) return fail(400, "endpoint is required");
  store.remove_push(c.user.id, endpoint);
  return ok();
}

}  // namespace tindrel::svc::api
