// What every JSON handler shares: the parsed request, the answers, and the parts of the service
// that handlers call.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http.hpp"

namespace tindrel::svc::api {

using nlohmann::json;

// One request to /api/v1/..., with its caller once authenticated.
struct Ctx {
  const HttpRequest& req;
  std::vector<std::string> seg;  // after /api/v1
  std::map<std::string, std::string> query;
  User user;
  json body;
};

std::string dump(const json& j);
HttpResponse reply(unsigned status, const json& body);
HttpResponse fail(unsigned status, const std::string& message);
HttpResponse fail(const Outcome& o);
HttpResponse ok();

// The `limit` query parameter, clamped to 1..max; `fallback` when absent or not a number.
int clamp_limit(const std::map<std::string, std::string>& q, int fallback, int max);

// The parts of the service that handlers work on.
struct Services {
  const Config& config;
  Store& store;
  Hub& hub;
  Accounts& accounts;

  // Absolute address of a path on this service, for answers that hand out links.
  std::string base_url(const HttpRequest& req) const;
};

}  // namespace tindrel::svc::api
