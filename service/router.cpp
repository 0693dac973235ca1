/*
 * Answers each HTTP request in one of three ways. OPTIONS preflights are answered from the origin
 * list, /api/v1/ paths are authenticated, rate-limited and passed to api::dispatch, and every
 * other path is served as a static file. precheck runs the same key check using only the request's
 * headers. refusal and handle add CORS headers only for allowed origins. An exception from an API
 * handler becomes a bare 500, and its detail goes only to stderr.
 */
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

// Always allowed, whatever --allow-origin lists.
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
        services{config, store, hub, accounts},
        files(config.dist, config.data / "uploads") {}

  const Config& config;
  Store& store;
  Hub& hub;
  api::Services services;
  StaticFiles files;

  // X-API-Key comes first, and a Bearer token is read only when bearer_ok is set. Keys longer than
  // 256 characters are refused before hashing. The store is searched by the SHA-256 hex of the
  // key, never by the raw key.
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

  // Segments are those after /api/v1/, so only GET /api/v1/channels accepts a Bearer token.
  static bool bearer_allowed(const std::vector<std::string>& s, const std::string& method) {
    return s.size() == 1 && s[0] == "channels" && method == "GET";
  }

  // The caller of a request that needs a key, or the answer refusing it.
  std::optional<HttpResponse> check_key(const HttpRequest& req, const std::vector<std::string>& s,
                                        User& out) {
    auto user = authenticate(req, bearer_allowed(s, req.method));
    if (!user) return fail(401, "Invalid or missing API key");
    // Pending accounts get their own message; any other status besides active is refused as well.
    if (user->status == "pending") return fail(403, "Account pending approval");
    if (user->status != "active") return fail(403, "Account is not active");
    out = *user;
    return std::nullopt;
  }

  HttpResponse api(const HttpRequest& req, std::string_view path, std::string_view query) {
    Ctx c{req, split_path(path), parse_query(query), {}, json::object()};
    // Multipart bodies are not parsed as JSON. Parsing without exceptions turns invalid JSON into
    // a discarded value, which is checked further down. An empty body leaves c.body as an empty
    // object.
    bool json_body = !req.body.empty() && !is_multipart(req);
    if (json_body) c.body = json::parse(req.body, nullptr, false);
    // The Telegram login needs no key and is not rate-limited.
    if (is_telegram(c.seg)) {
      if (req.method != "POST") return fail(405, "Method not allowed");
      if (c.body.is_discarded()) return fail(400, "Body is not valid JSON");
      return api::telegram_login(services, c);
    }
    // The key first: whoever has none learns nothing, not even how we read their body.
    if (auto refused = check_key(req, c.seg, c.user)) return *refused;
    // Rate limiting comes after authentication, so requests without a valid key use up no
    // account's budget.
    if (!hub.admit(c.user.id)) return fail(429, "Too many requests; slow down");
    if (c.body.is_discarded()) return fail(400, "Body is not valid JSON");
    if (json_body && !c.body.is_object()) return fail(400, "Body must be a JSON object");
    return api::dispatch(services, c);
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
  // Uploads may exceed upload_limit by 64 KiB, left for the multipart framing around the file.
  if (target.rfind("/api/v1/upload", 0) == 0) return impl_->config.upload_limit + 64 * 1024;
  return impl_->config.body_limit;
}

std::optional<HttpResponse> Router::precheck(const HttpRequest& head) {
  // Preflights, paths outside the API and the Telegram login pass through unchecked.
  if (head.method == "OPTIONS") return std::nullopt;
  std::string_view target = head.target;
  auto path = target.substr(0, target.find('?'));
  if (path.rfind("/api/v1/", 0) != 0) return std::nullopt;
  auto seg = split_path(path.substr(8));
  if (Impl::is_telegram(seg)) return std::nullopt;
  User user;
  auto refused = impl_->check_key(head, seg, user);
  if (!refused) return std::nullopt;
  // The message is read back from the JSON body that fail produced.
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
    // Allowed origins get 204 with the CORS headers; others get 403. Neither has a content type.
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
      // substr(8) drops "/api/v1/".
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
  // Added to every answer, including errors and static files.
  if (cors) {
    r.headers.push_back({"Access-Control-Allow-Origin", origin});
    r.headers.push_back({"Vary", "Origin"});
  }
  return r;
}

}  // namespace tindrel::svc
