/*
 * Holds every live realtime connection and turns decoded frames into store changes and broadcasts.
 * received rate-limits and decodes a frame, dispatch checks authentication and account status, and
 * the operations check access through readable or writable, write to the store, then fan encoded
 * frames out through by_user_, the map from each user to their open connections. Realtime sends by
 * members are grouped into one open store transaction and queued in pending_; settle, scheduled
 * through defer_, commits them with flush once no new sends arrive. Every other operation flushes
 * first, so nothing is stored or announced ahead of a queued message.
 */
#include "hub.hpp"

#include "crypto.hpp"
#include "fields.hpp"
#include "wire.hpp"

#include <algorithm>
#include <iostream>

namespace tindrel::svc {
namespace {

using nlohmann::json;

// The largest message content accepted, in bytes.
constexpr std::size_t kMaxContent = 16 * 1024;
constexpr std::size_t kMaxEmoji = 64;
constexpr std::size_t kMaxName = 80;
constexpr std::size_t kMaxDescription = 500;
// At most this many messages are replayed when a channel is joined.
constexpr int kReplayLimit = 100;
// On join, reactions are sent for messages up to this many sequence numbers below the newest.
constexpr std::int64_t kReactionWindow = 200;
constexpr const char* kTooMany = "Too many requests; slow down";
constexpr std::size_t kMaxRequestId = 64;
// Messages stored in one transaction at most: bounds how long the first of a burst waits.
constexpr std::size_t kMaxBatch = 64;

// A request id is echoed back only when it is short text; anything else is not ours to repeat.
std::string request_id_of(const nlohmann::json& body) {
  auto id = text_field(body, "request_id");
  // An over-long or invalid id yields an empty one, and an empty id means no echo frame and no id
  // in error answers.
  return id.size() <= kMaxRequestId && valid_text(id) ? id : std::string();
}

}  // namespace

Hub::Hub(Store& store, const Config& config)
    : store_(store), config_(config), clock_(config.clock) {}

bool Hub::admit(const std::string& user_id) {
  // A zero or negative rate switches the per-account limit off.
  if (config_.account_rate <= 0) return true;
  auto it = account_rates_.find(user_id);
  if (it == account_rates_.end()) {
    // Forget the buckets of people long gone rather than keep one for everyone ever seen.
    if (account_rates_.size() > 10000) account_rates_.clear();
    it = account_rates_.emplace(user_id, TokenBucket(config_.account_rate, config_.rate_burst))
             .first;
  }
  return it->second.take();
}

json Hub::reaction_list(const std::string& channel_id, std::int64_t seq) {
  json list = json::array();
  for (const auto& r : store_.reactions(channel_id, seq)) {
    list.push_back({{"emoji", r.emoji}, {"user_id", r.user_id}, {"user_name", r.user_name}});
  }
  return list;
}

bool Hub::online(const std::string& user_id) const {
  auto it = by_user_.find(user_id);
  return it != by_user_.end() && !it->second.empty();
}

// edited is derived from edited_at being non-zero; the avatar and edit time are left out when
// unset.
json Hub::message_record(const Message& m) {
  json r = {{"seq", m.seq},
            {"channel_id", m.channel_id},
            {"sender_id", m.sender_id},
            {"sender_name", m.sender_name},
            {"content", m.content},
            {"timestamp", m.timestamp},
            {"reply_to", m.reply_to},
            {"edited", m.edited_at != 0}};
  if (!m.sender_avatar.empty()) r["sender_avatar"] = m.sender_avatar;
  if (m.edited_at != 0) r["edited_at"] = m.edited_at;
  return r;
}

json Hub::member_record(const Member& m, bool owner_as_status) {
  const User& u = m.user;
  std::string status = online(u.id) ? "online" : "offline";
  // Only when asked does an owner's role replace their online state in the status field.
  if (owner_as_status && m.role == "owner") status = "owner";
  json r = {{"id", u.id},
            {"name", u.name},
            {"user_name", u.name},
            {"status", status},
            {"last_seen", u.last_seen},
            {"role", m.role},
            {"user_type", u.type == "bot"     ? "bot"
                          : u.role == "admin" ? "admin"
                                              : "human"}};
  if (!u.avatar.empty()) r["avatar"] = u.avatar;
  return r;
}

json Hub::channel_record(const Channel& c, bool with_members, const std::string& viewer) {
  auto members = store_.members(c.id);
  std::string name = c.name;
  // A direct channel is named after the other member as the viewer sees it: with members alice and
  // bob and viewer bob, the name is "dm_alice"; if the viewer is the only member it stays "dm_".
  if (c.type == "dm") {
    name = "dm_";
    for (const auto& m : members) {
      if (m.user.id != viewer) name = "dm_" + m.user.name;
    }
  }
  json r = {{"id", c.id},
            {"name", name},
            {"type", c.type},
            {"description", c.description},
            {"member_count", members.size()}};
  if (with_members) {
    json list = json::array();
    for (const auto& m : members) list.push_back(member_record(m, false));
    r["members"] = std::move(list);
  }
  return r;
}

std::optional<User> Hub::active_user(const std::string& id) {
  auto u = store_.user(id);
  // Only status "active" counts, so pending and other accounts read as absent.
  if (!u || u->status != "active") return std::nullopt;
  return u;
}

Outcome Hub::readable(const User& u, const std::string& channel_id, Channel* out) {
  if (channel_id.empty()) return Outcome::fail(400, "channel_id is required");
  auto c = store_.channel(channel_id);
  if (!c) return Outcome::fail(404, "Channel not found");
  // Public channels can be read by anyone; other types only by members. out may be null when the
  // caller needs only the verdict.
  if (c->type != "public" && !store_.is_member(c->id, u.id)) {
    return Outcome::fail(403, "Not a member of this channel");
  }
  if (out) *out = *c;
  return {};
}

Outcome Hub::writable(const User& u, const std::string& channel_id, Channel* out) {
  Channel c;
  if (auto r = readable(u, channel_id, &c); !r) return r;
  // Writing joins a non-member reader as a plain member and announces the new membership first.
  if (!store_.is_member(c.id, u.id)) {
    store_.add_member(c.id, u.id, "member", clock_());
    channel_changed(c.id);
  }
  if (out) *out = c;
  return {};
}

Outcome Hub::send_message(const User& u, const std::string& channel_id, const std::string& content,
                          std::int64_t reply_to, const Connection* origin,
                          const std::string& request_id) {
  // Content of white space alone counts as empty; the size limit is in bytes, not characters.
  if (content.empty() || trim(content).empty()) return Outcome::fail(400, "content is empty");
  if (content.size() > kMaxContent) return Outcome::fail(413, "content is too long");
  if (!valid_text(content)) return Outcome::fail(400, "content is not valid text");
  if (reply_to < 0) return Outcome::fail(400, "reply_to is invalid");
  if (auto r = readable(u, channel_id); !r) return r;
  bool member = store_.is_member(channel_id, u.id);
  // A member's realtime send joins the open batch; anything else goes out on its own, after it.
  bool batched = defer_ && origin != nullptr && member;
  if (!batched) flush();
  if (!member) {
    store_.add_member(channel_id, u.id, "member", clock_());
    channel_changed(channel_id);
  }
  // A reply_to of 0 means no reply; any other value must name a message of this channel.
  if (reply_to > 0 && !store_.message(channel_id, reply_to)) {
    return Outcome::fail(404, "The message answered does not exist");
  }
  // Each new batch gets a fresh number, so a settle callback left over from an earlier batch finds
  // the numbers differ and does nothing.
  if (batched && !batch_open_) {
    store_.begin();
    batch_open_ = true;
    settled_ = 0;
    defer_([this, batch = ++batch_] { settle(batch); });
  }
  // When batched, the message is written inside the open transaction and is not yet committed.
  auto m = store_.append_message(channel_id, u.id, content, reply_to, clock_());
  m.sender_name = u.name;
  m.sender_avatar = u.avatar;
  auto record = message_record(m);
  // One encoded frame is shared by all recipients; the origin connection alone gets a variant that
  // carries its request id.
  auto frame = std::make_shared<const std::string>(encode_frame(MSG_RECV, record));
  SharedFrame echo;
  if (origin != nullptr && !request_id.empty()) {
    record["request_id"] = request_id;
    echo = std::make_shared<const std::string>(encode_frame(MSG_RECV, record));
  }
  auto members = store_.member_ids(channel_id);
  if (!batched) {
    fan_out(u.id, members, frame, origin, echo);
    return {};
  }
  // Queued sends are delivered only after flush commits them, so nobody hears of a message that is
  // not stored.
  pending_.push_back(
      {u.id, std::move(members), std::move(frame), origin, std::move(echo), request_id});
  if (pending_.size() >= kMaxBatch) flush();
  return {};
}

void Hub::fan_out(const std::string& sender_id, const std::vector<std::string>& members,
                  const SharedFrame& frame, const Connection* origin, const SharedFrame& echo) {
  // Without an echo every member gets the same frame. With one, the sender is skipped in the
  // member pass and each of their connections is served here: the origin gets the echo, the others
  // the plain frame.
  if (!echo) {
    to_users(members, frame);
    return;
  }
  to_users(members, frame, sender_id);
  if (auto it = by_user_.find(sender_id); it != by_user_.end()) {
    for (auto* c : it->second) c->send(c == origin ? echo : frame);
  }
}

void Hub::settle(std::uint64_t batch) {
  // A settle for a batch already flushed, or for an older batch, is ignored.
  if (!batch_open_ || batch != batch_) return;
  // Sends that came in since the last look suggest that more are on their way (a burst read
  // from one socket comes in one message a round): give them one more round.
  if (pending_.size() > settled_) {
    settled_ = pending_.size();
    defer_([this, batch] { settle(batch); });
    return;
  }
  flush();
}

void Hub::flush() {
  if (!batch_open_) return;
  // The flag is cleared and the queue moved out before committing, so a flush reached during
  // delivery finds no open batch.
  batch_open_ = false;
  auto pending = std::move(pending_);
  pending_.clear();
  try {
    store_.commit();
  } catch (const std::exception& e) {
    // Nothing of the batch is stored: its senders hear so, and nobody hears of the messages.
    std::cerr << "tindrel-service: storing " << pending.size() << " messages failed: " << e.what()
              << "\n";
    for (const auto& p : pending) {
      // Only senders whose connection is still open hear of the failure, each with their request
      // id.
      auto it = conns_.find(const_cast<Connection*>(p.origin));
      if (it != conns_.end()) error(it->second, MSG_SEND, "internal error", p.request_id);
    }
    return;
  }
  for (const auto& p : pending) fan_out(p.sender_id, p.members, p.frame, p.origin, p.echo);
}

Outcome Hub::edit_message(const User& u, const std::string& channel_id, std::int64_t seq,
                          const std::string& content) {
  if (content.empty() || trim(content).empty()) return Outcome::fail(400, "content is empty");
  if (content.size() > kMaxContent) return Outcome::fail(413, "content is too long");
  if (!valid_text(content)) return Outcome::fail(400, "content is not valid text");
  // Editing needs only read access, so it never joins the editor to the channel.
  if (auto r = readable(u, channel_id); !r) return r;
  auto m = store_.message(channel_id, seq);
  if (!m) return Outcome::fail(404, "Message not found");
  if (m->sender_id != u.id) return Outcome::fail(403, "Only the author can edit a message");
  auto now = clock_();
  store_.edit_message(channel_id, seq, content, now);
  // Members get the new content and edit time, not a full message record.
  to_users(store_.member_ids(channel_id), encode_frame(MSG_EDIT_RECV, {{"channel_id", channel_id},
                                                                       {"seq", seq},
                                                                       {"content", content},
                                                                       {"edited_at", now}}));
  return {};
}

Outcome Hub::delete_message(const User& u, const std::string& channel_id, std::int64_t seq) {
  if (auto r = readable(u, channel_id); !r) return r;
  auto m = store_.message(channel_id, seq);
  if (!m) return Outcome::fail(404, "Message not found");
  if (m->sender_id != u.id) return Outcome::fail(403, "Only the author can delete a message");
  store_.delete_message(channel_id, seq);
  to_users(store_.member_ids(channel_id),
           encode_frame(MSG_DELETE_RECV, {{"channel_id", channel_id}, {"seq", seq}}));
  return {};
}

Outcome Hub::react(const User& u, const std::string& channel_id, std::int64_t seq,
                   const std::string& emoji, bool remove) {
  if (emoji.empty() || emoji.size() > kMaxEmoji || !valid_text(emoji)) {
    return Outcome::fail(400, "emoji is invalid");
  }
  // Reacting goes through writable, so a reader of a public channel becomes a member by reacting.
  if (auto r = writable(u, channel_id); !r) return r;
  if (!store_.message(channel_id, seq)) return Outcome::fail(404, "Message not found");
  if (remove) {
    store_.remove_reaction(channel_id, seq, u.id, emoji);
  } else {
    store_.add_reaction(channel_id, seq, u.id, emoji, clock_());
  }
  // The frame carries the message's whole reaction list after the change, not just the one added
  // or removed.
  to_users(store_.member_ids(channel_id),
           encode_frame(MSG_REACT_RECV, {{"channel_id", channel_id},
                                         {"seq", seq},
                                         {"reactions", reaction_list(channel_id, seq)}}));
  return {};
}

Outcome Hub::create_channel(const User& u, const std::string& raw_name, const std::string& type,
                            const std::string& raw_description, Channel* out) {
  auto name = trim(raw_name);
  auto description = trim(raw_description);
  if (name.empty()) return Outcome::fail(400, "Channel name is required");
  if (name.size() > kMaxName || !valid_text(name)) return Outcome::fail(400, "Invalid name");
  if (description.size() > kMaxDescription || !valid_text(description)) {
    return Outcome::fail(400, "Invalid description");
  }
  if (type != "public" && type != "private") {
    return Outcome::fail(400, "type must be public or private");
  }
  // Counts this user's channels created within the last 3600 seconds of the service clock; admins
  // are never limited.
  if (config_.channels_per_hour > 0 && u.role != "admin" &&
      store_.channels_created_since(u.id, clock_() - 3600) >= config_.channels_per_hour) {
    return Outcome::fail(429, "Channel limit reached: at most " +
                                  std::to_string(config_.channels_per_hour) +
                                  " new channels an hour");
  }
  // The id is "c_" followed by 12 random hex characters.
  Channel c{"c_" + random_hex(6), name, type, description, u.id, clock_()};
  // Channel and owner membership are stored together or not at all.
  store_.transaction([&] {
    store_.insert_channel(c);
    store_.add_member(c.id, u.id, "owner", c.created_at);
  });
  if (c.type == "public") {
    // Public channels show up in everyone's list.
    auto frame =
        std::make_shared<const std::string>(encode_frame(CHAN_INFO, channel_record(c, true)));
    // Every authenticated connection hears of a new public channel; a private one only reaches its
    // members, here just the owner.
    for (auto& [ptr, s] : conns_) {
      if (!s.user_id.empty()) s.conn->send(frame);
    }
  } else {
    channel_changed(c.id);
  }
  if (out) *out = c;
  return {};
}

void Hub::channel_changed(const std::string& channel_id, const std::string& also) {
  auto c = store_.channel(channel_id);
  if (!c) return;
  auto ids = store_.member_ids(channel_id);
  // also lets a user who has just left hear the update even though they are no longer among the
  // members.
  if (!also.empty()) ids.push_back(also);
  if (c->type != "dm") {
    to_users(ids, encode_frame(CHAN_INFO, channel_record(*c, true)));
    return;
  }
  // Direct channel names depend on the viewer, so each member gets a frame encoded for them.
  for (const auto& id : ids) {
    to_user(id, std::make_shared<const std::string>(
                    encode_frame(CHAN_INFO, channel_record(*c, true, id))));
  }
}

void Hub::disconnect_user(const std::string& user_id) {
  auto it = by_user_.find(user_id);
  if (it == by_user_.end()) return;
  // Closes every open connection of the user.
  for (auto* c : it->second) c->close();
}

int Hub::deliver_due() {
  // Queued realtime sends are stored before scheduled ones, which keeps their order.
  flush();
  int n = 0;
  for (const auto& s : store_.due(clock_())) {
    // The entry is removed before sending, so a scheduled message that fails is dropped, not
    // retried.
    store_.remove_scheduled(s.id);
    auto u = active_user(s.sender_id);
    // A sender who lost access meanwhile gets nothing posted in their name.
    if (u && send_message(*u, s.channel_id, s.content, 0)) ++n;
  }
  return n;
}

void Hub::opened(const std::shared_ptr<Connection>& conn) {
  // A new connection starts unauthenticated, with a rate bucket of its own.
  conns_[conn.get()] =
      Session{conn, {}, {}, TokenBucket(config_.connection_rate, config_.rate_burst)};
}

void Hub::closed(Connection& conn) {
  // What the batch owes this connection goes out (or is dropped) before it is forgotten.
  flush();
  auto it = conns_.find(&conn);
  if (it == conns_.end()) return;
  auto user_id = it->second.user_id;
  conns_.erase(it);
  if (user_id.empty()) return;
  // Only when the user's last connection closes are last_seen stored and offline announced to
  // their contacts.
  auto& set = by_user_[user_id];
  set.erase(&conn);
  if (set.empty()) {
    by_user_.erase(user_id);
    auto now = clock_();
    store_.set_last_seen(user_id, now);
    presence(user_id, "offline", now);
  }
}

void Hub::received(Connection& conn, std::string_view bytes) {
  auto it = conns_.find(&conn);
  if (it == conns_.end()) return;
  Session& s = it->second;
  if (bytes.empty()) return;
  // The first byte is the opcode; it is read before decoding so that refusals can name it.
  auto op = static_cast<std::uint8_t>(bytes[0]);
  bool pong = op == PONG;
  // Anything but a send or a pong flushes the batch first, so its effects come after the queued
  // messages.
  if (op != MSG_SEND && !pong) flush();
  // Pongs are never limited. Other frames must pass the connection bucket and, once authenticated,
  // the account bucket, and both checks happen before any decoding work.
  if (!pong && (!s.rate.take() || (!s.user_id.empty() && !admit(s.user_id)))) {
    error(s, static_cast<std::uint8_t>(bytes[0]), kTooMany);
    return;
  }
  Frame f;
  std::string why;
  if (!decode_frame(bytes, f, why)) {
    error(s, static_cast<std::uint8_t>(bytes[0]), why);
    return;
  }
  try {
    // A failure inside an operation is logged and answered with an internal error instead of
    // reaching the transport.
    dispatch(s, f.op, f.body);
  } catch (const std::exception& e) {
    std::cerr << "tindrel-service: frame 0x" << std::hex << int(f.op) << std::dec
              << " failed: " << e.what() << "\n";
    error(s, f.op, "internal error");
  }
}

void Hub::error(Session& s, std::uint8_t op, const std::string& reason,
                const std::string& request_id) {
  json body = {{"message", reason}, {"op", op}};
  if (!request_id.empty()) body["request_id"] = request_id;
  s.conn->send(encode_frame(ERROR, body));
}

void Hub::to_user(const std::string& user_id, const SharedFrame& frame) {
  auto it = by_user_.find(user_id);
  if (it == by_user_.end()) return;
  for (auto* c : it->second) c->send(frame);
}

void Hub::to_users(const std::vector<std::string>& ids, const SharedFrame& frame,
                   const std::string& except) {
  // Repeated ids are served once, and the excepted id not at all.
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    if (id == except || !seen.insert(id).second) continue;
    to_user(id, frame);
  }
}

void Hub::presence(const std::string& user_id, const std::string& status, std::int64_t last_seen) {
  // Contacts hear the change; the user is left out.
  to_users(
      store_.contacts_of(user_id),
      encode_frame(PRESENCE, {{"user_id", user_id}, {"status", status}, {"last_seen", last_seen}}),
      user_id);
}

void Hub::on_auth(Session& s, const json& body) {
  auto key = text_field(body, "key");
  std::optional<User> u;
  // Keys are looked up by their SHA-256 hex, and keys longer than 256 characters or empty are
  // refused without a lookup.
  if (!key.empty() && key.size() <= 256) u = store_.user_by_key_hash(sha256_hex(key));
  if (!u) {
    s.conn->send(encode_frame(AUTH_ERR, {{"message", "Invalid API key"}}));
    return;
  }
  if (u->status == "pending") {
    s.conn->send(encode_frame(AUTH_ERR, {{"message", "Account pending approval"}}));
    return;
  }
  if (u->status != "active") {
    s.conn->send(encode_frame(AUTH_ERR, {{"message", "Account is not active"}}));
    return;
  }
  // A connection already signed in as another user cannot switch accounts; signing in again as the
  // same user is allowed.
  if (!s.user_id.empty() && s.user_id != u->id) {
    s.conn->send(encode_frame(AUTH_ERR, {{"message", "Already authenticated"}}));
    return;
  }
  // online is read before this connection is registered, so online is announced only for a user's
  // first connection.
  bool first = !online(u->id);
  bool fresh = s.user_id.empty();
  s.user_id = u->id;
  // Each successful sign-in issues a new session id, even on re-authentication.
  s.session_id = random_hex(12);
  // A re-authenticated connection is already registered, so it is not inserted twice.
  if (fresh) by_user_[u->id].insert(s.conn.get());
  auto now = clock_();
  store_.set_last_seen(u->id, now);
  json channels = json::array();
  for (const auto& c : store_.channels_for(u->id)) {
    channels.push_back(channel_record(c, true, u->id));
  }
  json ok = {{"session_id", s.session_id},
             {"user_id", u->id},
             {"user_name", u->name},
             {"id", u->id},
             {"name", u->name},
             {"type", u->type},
             {"role", u->role},
             {"channels", std::move(channels)},
             {"last_channel", u->last_channel}};
  if (!u->avatar.empty()) ok["avatar"] = u->avatar;
  s.conn->send(encode_frame(AUTH_OK, ok));
  if (first) presence(u->id, "online", now);
}

void Hub::on_join(Session& s, const User& u, const json& body) {
  auto channel_id = id_field(body, "channel_id");
  auto since = int_field(body, "since_seq").value_or(0);
  // A missing or negative since_seq replays from the start, capped at kReplayLimit messages.
  if (since < 0) since = 0;
  if (auto r = writable(u, channel_id); !r) {
    error(s, CHAN_JOIN, r.error);
    return;
  }
  store_.set_last_channel(u.id, channel_id);
  for (const auto& m : store_.messages_after(channel_id, since, kReplayLimit)) {
    s.conn->send(encode_frame(MSG_RECV, message_record(m)));
  }
  // History pages carry no reactions; the page learns them only from reaction events. Sending
  // those of the recent messages lets an opened channel show its reactions at once.
  auto newest = store_.messages_before(channel_id, 0, 1);
  // Example: with the newest message at seq 450, reactions are sent for messages from seq 250 on.
  auto floor = newest.empty() ? 0 : std::max<std::int64_t>(0, newest[0].seq - kReactionWindow);
  for (auto seq : store_.reacted(channel_id, floor)) {
    s.conn->send(encode_frame(
        MSG_REACT_RECV,
        {{"channel_id", channel_id}, {"seq", seq}, {"reactions", reaction_list(channel_id, seq)}}));
  }
}

void Hub::dispatch(Session& s, std::uint8_t op, const json& body) {
  if (op == PONG) return;  // liveness is tracked by the transport
  if (op == AUTH) {
    on_auth(s, body);
    return;
  }
  if (s.user_id.empty()) {
    error(s, op, "Not authenticated");
    return;
  }
  // Account status is checked again on every frame; a user disabled after signing in is answered
  // once and the connection closed.
  auto u = active_user(s.user_id);
  if (!u) {
    error(s, op, "Account is not active");
    s.conn->close();
    return;
  }
  Outcome r;
  std::string request_id;
  switch (op) {
    case MSG_SEND:
      request_id = request_id_of(body);
      r = send_message(*u, id_field(body, "channel_id"), text_field(body, "content"),
                       int_field(body, "reply_to").value_or(0), s.conn.get(), request_id);
      break;
    case MSG_EDIT: {
      auto seq = int_field(body, "seq");
      r = seq ? edit_message(*u, id_field(body, "channel_id"), *seq, text_field(body, "content"))
              : Outcome::fail(400, "seq is required");
      break;
    }
    case MSG_DELETE: {
      auto seq = int_field(body, "seq");
      r = seq ? delete_message(*u, id_field(body, "channel_id"), *seq)
              : Outcome::fail(400, "seq is required");
      break;
    }
    case MSG_REACT: {
      auto seq = int_field(body, "seq");
      r = seq ? react(*u, id_field(body, "channel_id"), *seq, text_field(body, "emoji"),
                      bool_field(body, "remove"))
              : Outcome::fail(400, "seq is required");
      break;
    }
    case CHAN_CREATE: {
      auto type = text_field(body, "type");
      // A channel type left empty means public.
      r = create_channel(*u, text_field(body, "name"), type.empty() ? "public" : type,
                         text_field(body, "description"), nullptr);
      break;
    }
    case CHAN_JOIN:
      on_join(s, *u, body);
      return;
    case CHAN_LEAVE: {
      auto channel_id = id_field(body, "channel_id");
      if (!store_.is_member(channel_id, u->id)) {
        r = Outcome::fail(404, "Not a member of this channel");
        break;
      }
      store_.remove_member(channel_id, u->id);
      // The leaver is passed along so that they also get the updated channel record.
      channel_changed(channel_id, u->id);
      break;
    }
    case CHAN_LIST: {
      json channels = json::array();
      for (const auto& c : store_.channels_for(u->id)) {
        channels.push_back(channel_record(c, true, u->id));
      }
      s.conn->send(encode_frame(CHAN_LIST_RES, {{"channels", std::move(channels)}}));
      return;
    }
    case TYPING: {
      auto channel_id = id_field(body, "channel_id");
      if (!store_.is_member(channel_id, u->id)) {
        r = Outcome::fail(403, "Not a member of this channel");
        break;
      }
      // Typing notices go only to other members and are never stored.
      to_users(
          store_.member_ids(channel_id),
          encode_frame(TYPING,
                       {{"channel_id", channel_id}, {"user_id", u->id}, {"user_name", u->name}}),
          u->id);
      return;
    }
    default:
      r = Outcome::fail(400, "Unknown opcode");
  }
  // Only sends carry a request id; other errors are answered without one.
  if (!r) error(s, op, r.error, request_id);
}

}  // namespace tindrel::svc
