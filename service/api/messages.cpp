/*
 * Serves a channel's message history in pages, plus threads, search, pins and scheduled messages.
 * Reads pass through hub.readable and pin or schedule changes through hub.writable, while deletion
 * is handed whole to hub.delete_message. History pages are addressed by cursors made of "s" plus a
 * sequence number, written by cursor_for and read back by parse_cursor.
 */
#include <algorithm>

#include "api/handlers.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {
namespace {

// Example: seq 1234 becomes "s1234".
std::string cursor_for(std::int64_t seq) {
  auto digits = std::to_string(seq);
  std::string out(1, 's');
  out.append(digits);
  return out;
}

std::optional<std::int64_t> parse_cursor(const std::string& cur) {
  // A limit of 19 characters leaves at most 18 digits, below the int64 maximum, so the loop cannot
  // overflow. "s", "s0" and "x12" are all rejected, which keeps 0 free to mean no cursor.
  if (cur.size() < 2 || cur.size() > 19 || cur[0] != 's') return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t i = 1; i < cur.size(); ++i) {
    if (cur[i] < '0' || cur[i] > '9') return std::nullopt;
    v = v * 10 + (cur[i] - '0');
  }
  return v > 0 ? std::optional(v) : std::nullopt;
}

std::optional<std::int64_t> seq_of(const std::string& s) {
  // Wraps the text in a one-field object, so int_field's rules for a field apply to path segments
  // and query values too.
  json j = {{"v", s}};
  return int_field(j, "v");
}

HttpResponse history(const Services& s, Ctx& c) {
  auto channel_id = c.seg[1];
  if (auto r = s.hub.readable(c.user, channel_id); !r) return fail(r);
  auto limit = clamp_limit(c.query, 50, 200);
  // Only older-first paging exists, and any other direction answers 400.
  auto dir = c.query.count("direction") ? c.query["direction"] : "older";
  if (dir != "older") return fail(400, "Only direction=older is supported");
  std::int64_t before = 0;
  if (auto it = c.query.find("cursor"); it != c.query.end() && !it->second.empty()) {
    auto v = parse_cursor(it->second);
    if (!v) return fail(400, "Invalid cursor");
    before = *v;
  }
  // One extra message is fetched to learn whether more exist. With limit 50, a 51st row sets
  // has_more and is dropped before the answer is built.
  auto page = s.store.messages_before(channel_id, before, limit + 1);
  bool more = static_cast<int>(page.size()) > limit;
  if (more) page.pop_back();
  std::reverse(page.begin(), page.end());
  json list = json::array();
  for (const auto& m : page) list.push_back(s.hub.message_record(m));
  json r = {{"messages", list}, {"has_more", more}};
  // After the reversal, next_cursor takes the seq of the page's first message, so the next request
  // asks for messages before it. It is empty on the last page.
  r["next_cursor"] = more && !page.empty() ? cursor_for(page.front().seq) : "";
  return reply(200, r);
}

HttpResponse delete_message(const Services& s, Ctx& c) {
  auto seq = seq_of(c.seg[3]);
  if (!seq) return fail(400, "Invalid seq");
  auto r = s.hub.delete_message(c.user, c.seg[1], *seq);
  return r ? ok() : fail(r);
}

HttpResponse thread(const Services& s, Ctx& c) {
  auto seq = seq_of(c.seg[2]);
  if (!seq) return fail(400, "Invalid seq");
  if (auto r = s.hub.readable(c.user, c.seg[1]); !r) return fail(r);
  // The parent must exist even after the readability check passes, and replies are capped at 500.
  auto parent = s.store.message(c.seg[1], *seq);
  if (!parent) return fail(404, "Message not found");
  json replies = json::array();
  for (const auto& m : s.store.replies(c.seg[1], *seq, 500)) {
    replies.push_back(s.hub.message_record(m));
  }
  return reply(200, {{"parent", s.hub.message_record(*parent)}, {"replies", replies}});
}

HttpResponse search(const Services& s, Ctx& c) {
  auto q = trim(c.query.count("q") ? c.query["q"] : "");
  auto channel_id = c.query.count("channel_id") ? c.query["channel_id"] : "";
  if (channel_id.empty()) return fail(400, "channel_id is required");
  if (auto r = s.hub.readable(c.user, channel_id); !r) return fail(r);
  json list = json::array();
  // An empty query or one over 200 bytes is not an error: after the access check it answers an
  // empty list.
  if (!q.empty() && q.size() <= 200) {
    for (const auto& m : s.store.search(channel_id, q, clamp_limit(c.query, 50, 100))) {
      list.push_back(s.hub.message_record(m));
    }
  }
  return reply(200, {{"messages", list}});
}

HttpResponse pins(const Services& s, Ctx& c) {
  if (auto r = s.hub.readable(c.user, c.seg[1]); !r) return fail(r);
  json list = json::array();
  for (const auto& m : s.store.pins(c.seg[1])) list.push_back(s.hub.message_record(m));
  return reply(200, {{"pins", list}});
}

HttpResponse pin(const Services& s, Ctx& c, bool add) {
  if (auto r = s.hub.writable(c.user, c.seg[1]); !r) return fail(r);
  // Pinning takes seq from the JSON body, while unpinning takes it from the query string.
  auto seq = add ? int_field(c.body, "seq") : seq_of(c.query.count("seq") ? c.query["seq"] : "");
  if (!seq) return fail(400, "seq is required");
  if (add) {
    if (!s.store.message(c.seg[1], *seq)) return fail(404, "Message not found");
    s.store.pin(c.seg[1], *seq, c.user.id, s.config.clock());
  } else {
    // Only pinning checks that the message exists, so unpinning an unknown seq still answers ok.
    s.store.unpin(c.seg[1], *seq);
  }
  return ok();
}

HttpResponse schedule(const Services& s, Ctx& c) {
  auto channel_id = id_field(c.body, "channel_id");
  auto content = trim(text_field(c.body, "content"));
  auto send_at = int_field(c.body, "send_at");
  if (content.empty()) return fail(400, "content is required");
  if (content.size() > 16 * 1024 || !valid_text(content)) return fail(400, "Invalid content");
  if (!send_at) return fail(400, "send_at is required");
  auto now = s.config.clock();
  // Example with now = 1000: send_at 940 is accepted, 939 is too early, and anything beyond 1000 +
  // 366 × 86400 = 31,623,400 is too far ahead.
  if (*send_at < now - 60) return fail(400, "send_at is in the past");
  if (*send_at > now + 366LL * 86400) return fail(400, "send_at is too far ahead");
  // Content and time are checked before write access, so an invalid body answers 400 even for a
  // channel the caller cannot write to.
  if (auto r = s.hub.writable(c.user, channel_id); !r) return fail(r);
  auto id = s.store.schedule(Scheduled{0, channel_id, c.user.id, content, *send_at});
  return reply(201, {{"ok", true}, {"id", id}, {"send_at", *send_at}});
}

}  // namespace

std::span<const Route> message_routes() {
  static constexpr Route routes[] = {
      {"GET", "channels/*/messages", history},
      {"DELETE", "channels/*/messages/*", delete_message},
      {"GET", "threads/*/*", thread},
      {"GET", "search", search},
      {"GET", "pins/*", pins},
      {"POST", "pins/*", [](const Services& s, Ctx& c) { return pin(s, c, true); }},
      {"DELETE", "pins/*", [](const Services& s, Ctx& c) { return pin(s, c, false); }},
      {"POST", "scheduled", schedule},
  };
  return routes;
}

}  // namespace tindrel::svc::api
