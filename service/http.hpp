// The HTTP side as plain values, so routing and handlers stay independent of the socket layer.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts.hpp"
#include "config.hpp"
#include "hub.hpp"
#include "store.hpp"

namespace tindrel::svc {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // Where the request arrived, "127.0.0.1:8787" or "[::1]:8787"; empty when unknown.
  std::string local_address;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers every HTTP request that is not a WebSocket upgrade: the JSON API under /api/v1/,
// CORS, and the files outside the API.
class Router {
 public:
  Router(const Config& config, Store& store, Hub& hub, Accounts& accounts);
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  HttpResponse handle(const HttpRequest& req);
  // Called with the headers alone, before any body is read: an answer when the request is
  // refused anyway (no valid key), so that nobody can make us hold a body without a key.
  std::optional<HttpResponse> precheck(const HttpRequest& head);
  // A JSON error answer with the CORS headers that `origin` is entitled to.
  HttpResponse refusal(const std::string& origin, unsigned status,
                       const std::string& message) const;
  // Largest body accepted for a request to this target.
  std::size_t body_limit(std::string_view target) const;
  bool origin_allowed(const std::string& origin) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The target with a run of leading slashes taken as one. A server address typed with a
// trailing "/" reaches us as "//api/v1/..." or "//ws", since the page puts its paths behind
// the address as it was given.
std::string_view collapse_leading_slashes(std::string_view target);
std::string percent_decode(std::string_view s, bool plus_is_space);
// Path segments, each percent-decoded; empty segments are dropped.
std::vector<std::string> split_path(std::string_view path);
// A query string's parameters, decoded; the first of repeated names wins.
std::map<std::string, std::string> parse_query(std::string_view q);

}  // namespace tindrel::svc
