/*
 * Builds the JSON answers shared by all handlers, parses the limit query parameter and works out
 * the service's base address for links.
 */
#include "api/common.hpp"

#include <algorithm>

namespace tindrel::svc::api {

std::string dump(const json& j) {
  // The output is compact with no indent, and non-ASCII text is left as is. Invalid UTF-8 in a
  // string is replaced instead of throwing while the reply is built.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpResponse reply(unsigned status, const json& body) {
  HttpResponse r;
  r.status = status;
  r.body = dump(body);
  return r;
}

HttpResponse fail(unsigned status, const std::string& message) {
  return reply(status, {{"error", message}});
}

HttpResponse fail(const Outcome& o) {
  return fail(static_cast<unsigned>(o.status), o.error);
}

HttpResponse ok() {
  return reply(200, {{"ok", true}});
}

int clamp_limit(const std::map<std::string, std::string>& q, int fallback, int max) {
  auto it = q.find("limit");
  // Six digits at most keeps v at or below 999999, so it cannot overflow. Examples with max 200:
  // "abc" and "-5" give fallback, "0" gives 1, and "500" gives 200.
  if (it == q.end() || it->second.empty() || it->second.size() > 6) return fallback;
  int v = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
  }
  return std::clamp(v, 1, max);
}

std::string Services::base_url(const HttpRequest& req) const {
  // Never from the Host header: anyone can write there, and the links we hand out are followed
  // by other people's pages.
  if (!config.public_url.empty()) return config.public_url;
  if (!req.local_address.empty()) return "http://" + req.local_address;
  return "http://" + config.host + ":" + std::to_string(config.port);
}

}  // namespace tindrel::svc::api
