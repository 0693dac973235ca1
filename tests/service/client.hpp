// A small test client for the service: a WebSocket that speaks frames and a one-shot HTTP
// request. Only client.cpp includes the socket library, so test files compile quickly.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "wire.hpp"

namespace tindrel::test {

using namespace std::chrono_literals;
using nlohmann::json;

class WsClient {
 public:
  // `receive_buffer` > 0 fixes the socket's receive buffer (bytes) instead of letting the
  // kernel grow it: a client that does not read then backs the service up sooner.
  static std::unique_ptr<WsClient> connect(std::uint16_t port, int receive_buffer = 0,
                                           const std::string& path = "/ws");
  ~WsClient();

  void send(std::uint8_t op, const json& body = nullptr);
  void send_raw(const std::string& bytes);
  // The next frame, or none when nothing came within the timeout or the socket closed.
  std::optional<svc::Frame> next(std::chrono::milliseconds timeout = 3000ms);
  // Skips other frames until one with `op` arrives.
  std::optional<svc::Frame> wait_for(std::uint8_t op, std::chrono::milliseconds timeout = 3000ms);
  // Authenticates and returns the AUTH_OK body (fails the calling test otherwise).
  std::optional<json> auth(const std::string& key);
  bool closed() const;
  // The code of the close frame the service sent; 0 when none came.
  int close_code() const;
  // Answer PINGs while waiting for other frames.
  bool answer_pings = true;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

struct HttpResult {
  unsigned status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string raw;
  json body;  // null when the body is no JSON
};

HttpResult http(std::uint16_t port, const std::string& method, const std::string& target,
                const std::map<std::string, std::string>& headers = {},
                const std::string& body = "");

// Sends bytes as they are and returns whatever comes back before the service closes or 2 s pass.
std::string raw_tcp(std::uint16_t port, const std::string& bytes);

// Shorthands with an API key and a JSON body.
HttpResult api(std::uint16_t port, const std::string& method, const std::string& target,
               const std::string& key, const json& body = nullptr);

}  // namespace tindrel::test
