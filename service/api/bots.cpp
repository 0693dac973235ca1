/*
 * Lists, creates and deletes the caller's bots, and every answer carries the key that
 * accounts.bot_key returns for each bot. Bot callers cannot create bots, and creation stops at
 * kMaxBots, counted from store.bots_of. Deletion disconnects the bot from the hub before its user
 * record is removed.
 */
#include <algorithm>

#include "api/handlers.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {
namespace {

constexpr int kMaxBots = 5;

HttpResponse bots(const Services& s, Ctx& c) {
  json list = json::array();
  for (const auto& b : s.store.bots_of(c.user.id)) {
    list.push_back({{"id", b.id},
                    {"name", b.name},
                    {"api_key", s.accounts.bot_key(b.id)},
                    {"created_at", b.created_at}});
  }
  auto count = list.size();
  return reply(200, {{"bots", list}, {"count", count}, {"max", kMaxBots}});
}

HttpResponse create_bot(const Services& s, Ctx& c) {
  if (c.user.type == "bot") return fail(403, "Bots cannot own bots");
  auto name = trim(text_field(c.body, "name"));
  if (name.empty()) return fail(400, "Bot name is required");
  if (name.size() > 64 || !valid_text(name)) return fail(400, "Invalid bot name");
  // The limit counts existing bots before the new one, so a request made with five bots already
  // present gets 409.
  if (s.store.bots_of(c.user.id).size() >= static_cast<std::size_t>(kMaxBots)) {
    return fail(409, "Bot limit reached (5)");
  }
  auto b = s.accounts.create_bot(c.user.id, name);
  return reply(201, {{"id", b.id}, {"name", b.name}, {"api_key", s.accounts.bot_key(b.id)}});
}

HttpResponse delete_bot(const Services& s, Ctx& c) {
  auto b = s.store.user(c.seg[1]);
  // A missing user, a person's id and another owner's bot all get the same 404, so the reply does
  // not reveal which case it was.
  if (!b || b->type != "bot" || b->owner_id != c.user.id) return fail(404, "Bot not found");
  s.hub.disconnect_user(b->id);
  s.store.delete_user(b->id);
  return ok();
}

}  // namespace

std::span<const Route> bot_routes() {
  static constexpr Route routes[] = {
      {"GET", "bots", bots},
      {"POST", "bots", create_bot},
      {"DELETE", "bots/*", delete_bot},
  };
  return routes;
}

}  // namespace tindrel::svc::api
