#include "api/common.hpp"

#include <algorithm>
#include <cctype>

namespace tindrel::svc::api {
namespace {

bool safe_host(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  });
}

}  // namespace

std::string dump(const json& j) {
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
  if (it == q.end() || it->second.empty() || it->second.size() > 6) return fallback;
  int v = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
  }
  return std::clamp(v, 1, max);
}

std::string Area::base_url(const HttpRequest& req) const {
  auto host = req.header("host");
  if (!safe_host(host)) host = config.host + ":" + std::to_string(config.port);
  return "http://" + host;
}

}  // namespace tindrel::svc::api
