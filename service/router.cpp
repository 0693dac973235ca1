#include <algorithm>
#include <iostream>

#include "api/handlers.hpp"
#include "crypto.hpp"
#include "fields.hpp"
#include "http.hpp"
#include "static_files.hpp"

namespace tindrel::svc {
namespace {

using api::Ctx;
using api::fail;
using nlohmann::json;

constexpr const char* kDesktopOrigin = "tindrel://tindrel.localhost";

bool is_multipart(const HttpRequest& req) {
  return req.header("content-type").rfind("multipart/", 0) == 0;
}

}  // namespace

struct Router::Impl {
  Impl(const Config& config, Store& store, Hub& hub, Accounts& accounts)
      : config(config),
        store(store),
        hub(hub),
        session(config, store, hub, accounts),
        channels(config, store, hub, accounts),
        messages(config, store, hub, accounts),
        media(config, store, hub, accounts, config.data / "uploads"),
        bots(config, store, hub, accounts),
        push(config, store, hub, accounts),
        files(config.dist, config.data / "uploads") {}

  const Config& config;
  Store& store;
  Hub& hub;
  api::SessionApi session;
  api::ChannelsApi channels;
  api::MessagesApi messages;
  api::MediaApi media;
  api::BotsApi bots;
  api::PushApi push;
  StaticFiles files;

  std::optional<User> authenticate(const HttpRequest& req, bool bearer_ok) {
    auto key = req.header("x-api-key");
    if (key.empty() && bearer_ok) {
      auto auth = req.header("authorization");
      if (auth.rfind("Bearer ", 0) == 0) key = trim(auth.substr(7));
    }
    if (key.empty() || key.size() > 256) return std::nullopt;
    return store.user_by_key_hash(sha256_hex(key));
  }

  static bool is_telegram(const std::vector<std::string>& s) {
    return s.size() == 2 && s[0] == "auth" && s[1] == "telegram";
  }

  static bool bearer_allowed(const std::vector<std::string>& s, const std::string& method) {
    return s.size() == 1 && s[0] == "channels" && method == "GET";
  }

  // The caller of a request that needs a key, or the answer refusing it.
  std::optional<HttpResponse> check_key(const HttpRequest& req, const std::vector<std::string>& s,
                                        User& out) {
    auto user = authenticate(req, bearer_allowed(s, req.method));
    if (!user) return fail(401, "Invalid or missing API key");
    if (user->status == "pending") return fail(403, "Account pending approval");
    if (user->status != "active") return fail(403, "Account is not active");
    out = *user;
    return std::nullopt;
  }

  HttpResponse api(const HttpRequest& req, std::string_view path, std::string_view query) {
    Ctx c{req, split_path(path), parse_query(query), {}, json::object()};
    bool json_body = !req.body.empty() && !is_multipart(req);
    if (json_body) c.body = json::parse(req.body, nullptr, false);
    if (is_telegram(c.seg)) {
      if (req.method != "POST") return fail(405, "Method not allowed");
      if (c.body.is_discarded()) return fail(400, "Body is not valid JSON");
      return session.telegram(c);
    }
    // The key first: whoever has none learns nothing, not even how we read their body.
    if (auto refused = check_key(req, c.seg, c.user)) return *refused;
    if (!hub.admit(c.user.id)) return fail(429, "Too many requests; slow down");
    if (c.body.is_discarded()) return fail(400, "Body is not valid JSON");
    if (json_body && !c.body.is_object()) return fail(400, "Body must be a JSON object");
    return route(c);
  }

  HttpResponse route(Ctx& c) {
    const auto& m = c.req.method;
    const auto& s = c.seg;
    auto n = s.size();
    auto is = [&](std::size_t len, std::initializer_list<const char*> head) {
      if (n != len) return false;
      std::size_t i = 0;
      for (auto h : head) {
        if (s[i++] != h) return false;
      }
      return true;
    };
    if (is(2, {"admin", "pending"}) && m == "GET") return session.admin_pending(c);
    if (is(2, {"admin", "approve"}) && m == "POST") return session.admin_decide(c, true);
    if (is(2, {"admin", "reject"}) && m == "POST") return session.admin_decide(c, false);
    if (is(1, {"users"}) && m == "GET") return session.users(c);
    if (is(1, {"me"}) && m == "GET") return session.me(c);
    if (is(1, {"channels"}) && m == "GET") return channels.channels(c);
    if (is(1, {"channels"}) && m == "POST") return channels.create_channel(c);
    if (is(2, {"channels"}) && m == "PATCH") return channels.patch_channel(c);
    if (is(3, {"channels"}) && s[2] == "messages" && m == "GET") return messages.history(c);
    if (is(4, {"channels"}) && s[2] == "messages" && m == "DELETE") {
      return messages.delete_message(c);
    }
    if (is(1, {"dm"}) && m == "POST") return channels.dm(c);
    if (is(2, {"members"}) && m == "GET") return channels.members(c);
    if (is(2, {"members"}) && m == "POST") return channels.add_member(c);
    if (is(2, {"members"}) && m == "DELETE") return channels.remove_member(c);
    if (is(1, {"block"}) && m == "POST") return channels.block(c);
    if (is(1, {"blocked"}) && m == "GET") return channels.blocked(c);
    if (is(3, {"threads"}) && m == "GET") return messages.thread(c);
    if (is(1, {"search"}) && m == "GET") return messages.search(c);
    if (is(2, {"pins"}) && m == "GET") return messages.pins(c);
    if (is(2, {"pins"}) && m == "POST") return messages.pin(c, true);
    if (is(2, {"pins"}) && m == "DELETE") return messages.pin(c, false);
    if (is(1, {"scheduled"}) && m == "POST") return messages.schedule(c);
    if (is(1, {"upload"}) && m == "POST") return media.upload(c);
    if (is(2, {"gifs"}) && m == "GET") return media.gifs(c);
    if (is(1, {"bots"}) && m == "GET") return bots.bots(c);
    if (is(1, {"bots"}) && m == "POST") return bots.create_bot(c);
    if (is(2, {"bots"}) && m == "DELETE") return bots.delete_bot(c);
    if (is(2, {"push", "vapid-key"}) && m == "GET") return push.vapid(c);
    if (is(2, {"push", "subscribe"}) && m == "POST") return push.push_subscribe(c);
    if (is(2, {"push", "unsubscribe"}) && m == "POST") return push.push_unsubscribe(c);
    return fail(404, "Not found");
  }
};

Router::Router(const Config& config, Store& store, Hub& hub, Accounts& accounts)
    : impl_(std::make_unique<Impl>(config, store, hub, accounts)) {}

Router::~Router() = default;

bool Router::origin_allowed(const std::string& origin) const {
  if (origin == kDesktopOrigin) return true;
  const auto& list = impl_->config.allow_origins;
  return std::find(list.begin(), list.end(), origin) != list.end() ||
         std::find(list.begin(), list.end(), "*") != list.end();
}

std::size_t Router::body_limit(std::string_view target) const {
  if (target.rfind("/api/v1/upload", 0) == 0) return impl_->config.upload_limit + 64 * 1024;
  return impl_->config.body_limit;
}

std::optional<HttpResponse> Router::precheck(const HttpRequest& head) {
  if (head.method == "OPTIONS") return std::nullopt;
  std::string_view target = head.target;
  auto path = target.substr(0, target.find('?'));
  if (path.rfind("/api/v1/", 0) != 0) return std::nullopt;
  auto seg = split_path(path.substr(8));
  if (Impl::is_telegram(seg)) return std::nullopt;
  User user;
  auto refused = impl_->check_key(head, seg, user);
  if (!refused) return std::nullopt;
  return refusal(head.header("origin"), refused->status, json::parse(refused->body)["error"]);
}

HttpResponse Router::refusal(const std::string& origin, unsigned status,
                             const std::string& message) const {
  auto r = fail(status, message);
  if (!origin.empty() && origin_allowed(origin)) {
    r.headers.push_back({"Access-Control-Allow-Origin", origin});
    r.headers.push_back({"Vary", "Origin"});
  }
  return r;
}

HttpResponse Router::handle(const HttpRequest& req) {
  auto origin = req.header("origin");
  bool cors = !origin.empty() && origin_allowed(origin);
  std::string_view target = req.target;
  auto qpos = target.find('?');
  auto path = target.substr(0, qpos);
  auto query = qpos == std::string_view::npos ? std::string_view() : target.substr(qpos + 1);
  HttpResponse r;
  if (req.method == "OPTIONS") {
    r.status = cors ? 204 : 403;
    r.content_type.clear();
    if (cors) {
      r.headers.push_back({"Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS"});
      r.headers.push_back(
          {"Access-Control-Allow-Headers", "X-API-Key, Authorization, Content-Type"});
      r.headers.push_back({"Access-Control-Max-Age", "600"});
    }
  } else if (path.rfind("/api/v1/", 0) == 0) {
    try {
      r = impl_->api(req, path.substr(8), query);
    } catch (const std::exception& e) {
      // The caller learns nothing of our insides; the log keeps what went wrong.
      std::cerr << "tindrel-service: " << req.method << " " << path << " failed: " << e.what()
                << "\n";
      r = fail(500, "Internal error");
    }
  } else {
    r = impl_->files.serve(req, path);
  }
  if (cors) {
    r.headers.push_back({"Access-Control-Allow-Origin", origin});
    r.headers.push_back({"Vary", "Origin"});
  }
  return r;
}

}  // namespace tindrel::svc
