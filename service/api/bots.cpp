#include <algorithm>

#include "api/handlers.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {
namespace {

constexpr int kMaxBots = 5;

}  // namespace

HttpResponse BotsApi::bots(Ctx& c) {
  json list = json::array();
  for (const auto& b : store.bots_of(c.user.id)) {
    list.push_back({{"id", b.id},
                    {"name", b.name},
                    {"api_key", accounts.bot_key(b.id)},
                    {"created_at", b.created_at}});
  }
  auto count = list.size();
  return reply(200, {{"bots", list}, {"count", count}, {"max", kMaxBots}});
}

HttpResponse BotsApi::create_bot(Ctx& c) {
  if (c.user.type == "bot") return fail(403, "Bots cannot own bots");
  auto name = trim(text_field(c.body, "name"));
  if (name.empty()) return fail(400, "Bot name is required");
  if (name.size() > 64 || !valid_text(name)) return fail(400, "Invalid bot name");
  if (store.bots_of(c.user.id).size() >= static_cast<std::size_t>(kMaxBots)) {
    return fail(409, "Bot limit reached (5)");
  }
  auto b = accounts.create_bot(c.user.id, name);
  return reply(201, {{"id", b.id}, {"name", b.name}, {"api_key", accounts.bot_key(b.id)}});
}

HttpResponse BotsApi::delete_bot(Ctx& c) {
  auto b = store.user(c.seg[1]);
  if (!b || b->type != "bot" || b->owner_id != c.user.id) return fail(404, "Bot not found");
  hub.disconnect_user(b->id);
  store.delete_user(b->id);
  return ok();
}

}  // namespace tindrel::svc::api
