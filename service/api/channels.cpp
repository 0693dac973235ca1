/*
 * Handles channels and their membership: listing, creating and renaming channels, opening direct
 * messages, listing, adding and removing members, and the caller's block list. Reads go through
 * hub.readable, and own_channel adds a membership check for changes. Each change to channel fields
 * or membership made through the store is followed by hub.channel_changed. Direct-message channels
 * are created here with exactly two members, and they refuse renaming and changes to members made
 * by others.
 */
#include <algorithm>

#include "api/handlers.hpp"
#include "crypto.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {
namespace {

// The channel of the path, for a change by one of its members.
Outcome own_channel(const Services& s, const Ctx& c, Channel& ch) {
  // Fills ch from the channel in the path only when hub.readable succeeds, and passes its failure
  // Outcome back unchanged.
  if (auto r = s.hub.readable(c.user, c.seg[1], &ch); !r) return r;
  // Being able to read a channel is not enough to change it: the caller must also be on its member
  // list.
  if (!s.store.is_member(ch.id, c.user.id))
    return Outcome::fail(403, "Not a member of this channel");
  return {};
}

HttpResponse channels(const Services& s, Ctx& c) {
  json list = json::array();
  for (const auto& ch : s.store.channels_for(c.user.id)) {
    list.push_back(s.hub.channel_record(ch, true, c.user.id));
  }
  return reply(200, list);
}

HttpResponse create_channel(const Services& s, Ctx& c) {
  auto type = text_field(c.body, "type");
  Channel ch;
  // An absent or empty type becomes "public". This handler does no checks of its own on name or
  // description and passes them on as read.
  auto r = s.hub.create_channel(c.user, text_field(c.body, "name"), type.empty() ? "public" : type,
                                text_field(c.body, "description"), &ch);
  if (!r) return fail(r);
  return reply(201, {{"channel", s.hub.channel_record(ch, true, c.user.id)}});
}

HttpResponse patch_channel(const Services& s, Ctx& c) {
  Channel ch;
  if (auto r = own_channel(s, c, ch); !r) return fail(r);
  // This check comes before the body is read, so a direct-message channel is refused even when the
  // body is empty.
  if (ch.type == "dm") return fail(400, "Direct messages cannot be renamed");
  bool changed = false;
  if (c.body.contains("name")) {
    auto name = trim(text_field(c.body, "name"));
    // A name, when sent, must be 1 to 80 bytes after trimming.
    if (name.empty() || name.size() > 80 || !valid_text(name)) return fail(400, "Invalid name");
    ch.name = name;
    changed = true;
  }
  if (c.body.contains("description")) {
    auto d = trim(text_field(c.body, "description"));
    // Unlike the name, an empty description is accepted and replaces the old one.
    if (d.size() > 500 || !valid_text(d)) return fail(400, "Invalid description");
    ch.description = d;
    changed = true;
  }
  // A body with neither field is an error, not a no-op update.
  if (!changed) return fail(400, "Nothing to change");
  s.store.update_channel(ch);
  s.hub.channel_changed(ch.id);
  return reply(200, {{"channel", s.hub.channel_record(ch, false, c.user.id)}});
}

HttpResponse dm(const Services& s, Ctx& c) {
  auto target = trim(id_field(c.body, "user_id"));
  if (target.empty()) return fail(400, "user_id is required");
  if (target == c.user.id) return fail(400, "You cannot message yourself");
  auto other = s.store.user(target);
  // Only active accounts can be messaged, and every other status answers 404, as an unknown id
  // does.
  if (!other || other->status != "active") return fail(404, "User not found");
  // An existing direct channel between the two users is reused, so repeated calls return the same
  // id.
  auto ch = s.store.dm_between(c.user.id, other->id);
  if (!ch) {
    Channel nc{"dm_" + random_hex(6), "dm", "dm", "", c.user.id, s.config.clock()};
    // The channel row and both memberships are written inside one store.transaction call and share
    // one created_at.
    s.store.transaction([&] {
      s.store.insert_channel(nc);
      s.store.add_member(nc.id, c.user.id, "member", nc.created_at);
      s.store.add_member(nc.id, other->id, "member", nc.created_at);
    });
    s.hub.channel_changed(nc.id);
    ch = nc;
  }
  return reply(200, {{"id", ch->id},
                     {"other_user", other->name},
                     {"other_user_id", other->id},
                     {"channel", s.hub.channel_record(*ch, true, c.user.id)}});
}

HttpResponse members(const Services& s, Ctx& c) {
  if (auto r = s.hub.readable(c.user, c.seg[1]); !r) return fail(r);
  json list = json::array();
  for (const auto& m : s.store.members(c.seg[1])) list.push_back(s.hub.member_record(m, true));
  return reply(200, {{"members", list}});
}

HttpResponse add_member(const Services& s, Ctx& c) {
  Channel ch;
  if (auto r = own_channel(s, c, ch); !r) return fail(r);
  // Any member may add others to a non-direct channel, and no owner check applies here, unlike
  // removal.
  if (ch.type == "dm") return fail(400, "Direct messages have fixed members");
  auto target = s.store.user(trim(id_field(c.body, "user_id")));
  if (!target || target->status != "active") return fail(404, "User not found");
  // Adding someone twice answers 409 instead of writing a second membership.
  if (s.store.is_member(ch.id, target->id)) return fail(409, "Already a member");
  s.store.add_member(ch.id, target->id, "member", s.config.clock());
  s.hub.channel_changed(ch.id);
  return ok();
}

HttpResponse remove_member(const Services& s, Ctx& c) {
  Channel ch;
  // Only readability is needed at first, because members may always remove themselves. The owner
  // rule below applies only to removing someone else.
  if (auto r = s.hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
  auto target = trim(id_field(c.body, "user_id"));
  if (target.empty()) return fail(400, "user_id is required");
  if (!s.store.is_member(ch.id, target)) return fail(404, "Not a member of this channel");
  // Removing oneself skips every check in this block, including the direct-message one, so either
  // side of a direct channel can leave it.
  if (target != c.user.id) {
    bool owner = false;
    // Ownership is found by scanning the member list for the caller with role "owner".
    for (const auto& m : s.store.members(ch.id)) {
      owner = owner || (m.user.id == c.user.id && m.role == "owner");
    }
    // A service admin may remove members without owning the channel.
    if (!owner && c.user.role != "admin") {
      return fail(403, "Only the channel owner can remove members");
    }
    // This check comes after the permission check, so a non-owner in a direct channel gets 403
    // rather than 400.
    if (ch.type == "dm") return fail(400, "Direct messages have fixed members");
  }
  s.store.remove_member(ch.id, target);
  s.hub.channel_changed(ch.id, target);
  return ok();
}

HttpResponse block(const Services& s, Ctx& c) {
  auto target = trim(id_field(c.body, "target_id"));
  auto action = text_field(c.body, "action");
  if (target.empty()) return fail(400, "target_id is required");
  if (target == c.user.id) return fail(400, "You cannot block yourself");
  // Blocking needs an existing user but unblocking does not, so a stale id can still be cleared.
  // Either way the answer carries the caller's full blocked list.
  if (action == "block") {
    if (!s.store.user(target)) return fail(404, "User not found");
    s.store.block(c.user.id, target);
  } else if (action == "unblock") {
    s.store.unblock(c.user.id, target);
  } else {
    return fail(400, "action must be block or unblock");
  }
  return reply(200, {{"ok", true}, {"blocked", s.store.blocked(c.user.id)}});
}

HttpResponse blocked(const Services& s, Ctx& c) {
  return reply(200, {{"blocked", s.store.blocked(c.user.id)}});
}

}  // namespace

std::span<const Route> channel_routes() {
  static constexpr Route routes[] = {
      {"GET", "channels", channels},
      {"POST", "channels", create_channel},
      {"PATCH", "channels/*", patch_channel},
      {"POST", "dm", dm},
      {"GET", "members/*", members},
      {"POST", "members/*", add_member},
      {"DELETE", "members/*", remove_member},
      {"POST", "block", block},
      {"GET", "blocked", blocked},
  };
  return routes;
}

}  // namespace tindrel::svc::api
