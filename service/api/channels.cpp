#include <algorithm>

#include "api/handlers.hpp"
#include "crypto.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {

HttpResponse ChannelsApi::channels(Ctx& c) {
  json list = json::array();
  for (const auto& ch : store.channels_for(c.user.id)) {
    list.push_back(hub.channel_record(ch, true, c.user.id));
  }
  return reply(200, list);
}

HttpResponse ChannelsApi::create_channel(Ctx& c) {
  auto type = text_field(c.body, "type");
  Channel ch;
  auto r = hub.create_channel(c.user, text_field(c.body, "name"), type.empty() ? "public" : type,
                              text_field(c.body, "description"), &ch);
  if (!r) return fail(r);
  return reply(201, {{"channel", hub.channel_record(ch, true, c.user.id)}});
}

HttpResponse ChannelsApi::patch_channel(Ctx& c) {
  Channel ch;
  if (auto r = hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
  if (!store.is_member(ch.id, c.user.id)) return fail(403, "Not a member of this channel");
  if (ch.type == "dm") return fail(400, "Direct messages cannot be renamed");
  bool changed = false;
  if (c.body.contains("name")) {
    auto name = trim(text_field(c.body, "name"));
    if (name.empty() || name.size() > 80 || !valid_text(name)) return fail(400, "Invalid name");
    ch.name = name;
    changed = true;
  }
  if (c.body.contains("description")) {
    auto d = trim(text_field(c.body, "description"));
    if (d.size() > 500 || !valid_text(d)) return fail(400, "Invalid description");
    ch.description = d;
    changed = true;
  }
  if (!changed) return fail(400, "Nothing to change");
  store.update_channel(ch);
  hub.channel_changed(ch.id);
  return reply(200, {{"channel", hub.channel_record(ch, false, c.user.id)}});
}

HttpResponse ChannelsApi::dm(Ctx& c) {
  auto target = trim(id_field(c.body, "user_id"));
  if (target.empty()) return fail(400, "user_id is required");
  if (target == c.user.id) return fail(400, "You cannot message yourself");
  auto other = store.user(target);
  if (!other || other->status != "active") return fail(404, "User not found");
  auto ch = store.dm_between(c.user.id, other->id);
  if (!ch) {
    Channel nc{"dm_" + random_hex(6), "dm", "dm", "", c.user.id, config.clock()};
    store.transaction([&] {
      store.insert_channel(nc);
      store.add_member(nc.id, c.user.id, "member", nc.created_at);
      store.add_member(nc.id, other->id, "member", nc.created_at);
    });
    hub.channel_changed(nc.id);
    ch = nc;
  }
  return reply(200, {{"id", ch->id},
                     {"other_user", other->name},
                     {"other_user_id", other->id},
                     {"channel", hub.channel_record(*ch, true, c.user.id)}});
}

HttpResponse ChannelsApi::members(Ctx& c) {
  if (auto r = hub.readable(c.user, c.seg[1]); !r) return fail(r);
  json list = json::array();
  for (const auto& m : store.members(c.seg[1])) list.push_back(hub.member_record(m, true));
  return reply(200, {{"members", list}});
}

HttpResponse ChannelsApi::add_member(Ctx& c) {
  Channel ch;
  if (auto r = hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
  if (!store.is_member(ch.id, c.user.id)) return fail(403, "Not a member of this channel");
  if (ch.type == "dm") return fail(400, "Direct messages have fixed members");
  auto target = store.user(trim(id_field(c.body, "user_id")));
  if (!target || target->status != "active") return fail(404, "User not found");
  if (store.is_member(ch.id, target->id)) return fail(409, "Already a member");
  store.add_member(ch.id, target->id, "member", config.clock());
  hub.channel_changed(ch.id);
  return ok();
}

HttpResponse ChannelsApi::remove_member(Ctx& c) {
  Channel ch;
  if (auto r = hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
  auto target = trim(id_field(c.body, "user_id"));
  if (target.empty()) return fail(400, "user_id is required");
  if (!store.is_member(ch.id, target)) return fail(404, "Not a member of this channel");
  if (target != c.user.id) {
    bool owner = false;
    for (const auto& m : store.members(ch.id)) {
      owner = owner || (m.user.id == c.user.id && m.role == "owner");
    }
    if (!owner && c.user.role != "admin") {
      return fail(403, "Only the channel owner can remove members");
    }
    if (ch.type == "dm") return fail(400, "Direct messages have fixed members");
  }
  store.remove_member(ch.id, target);
  hub.channel_changed(ch.id, target);
  return ok();
}

HttpResponse ChannelsApi::block(Ctx& c) {
  auto target = trim(id_field(c.body, "target_id"));
  auto action = text_field(c.body, "action");
  if (target.empty()) return fail(400, "target_id is required");
  if (target == c.user.id) return fail(400, "You cannot block yourself");
  if (action == "block") {
    if (!store.user(target)) return fail(404, "User not found");
    store.block(c.user.id, target);
  } else if (action == "unblock") {
    store.unblock(c.user.id, target);
  } else {
    return fail(400, "action must be block or unblock");
  }
  return reply(200, {{"ok", true}, {"blocked", store.blocked(c.user.id)}});
}

HttpResponse ChannelsApi::blocked(Ctx& c) {
  return reply(200, {{"blocked", store.blocked(c.user.id)}});
}

}  // namespace tindrel::svc::api
