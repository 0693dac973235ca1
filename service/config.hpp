// Settings of one running service, filled from the command line (or by a test).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tindrel::svc {

using Clock = std::function<std::int64_t()>;  // Unix seconds

std::int64_t system_now();

struct Config {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;  // 0: the OS picks one
  std::filesystem::path data;
  std::filesystem::path dist;
  bool seed_demo = false;
  bool reissue_demo_keys = false;
  bool require_approval = false;
  std::string telegram_bot_token;
  std::vector<std::string> allow_origins;
  std::chrono::milliseconds ping_interval{25000};
  std::chrono::milliseconds pong_timeout{10000};
  std::chrono::milliseconds schedule_tick{1000};
  std::size_t upload_limit = 10 * 1024 * 1024;
  std::size_t body_limit = 256 * 1024;
  std::size_t frame_limit = 64 * 1024;
  std::int64_t telegram_max_age = 86400;
  // Address put in front of the links this service hands out (uploads, GIFs), e.g.
  // "https://chat.example.org". Empty: the address the request arrived on.
  std::string public_url;
  // A connection whose unsent frames exceed this many bytes is closed: it can reconnect and
  // catch up, while its queue would otherwise grow without end.
  std::size_t outbound_limit = 8 * 1024 * 1024;
  // Requests a second (both protocols) allowed per account and per connection, with bursts of
  // `rate_burst` times that; 0 turns a limit off.
  double account_rate = 200;
  double connection_rate = 100;
  double rate_burst = 5;
  // New channels a person (not an admin) may create in an hour; 0: no limit.
  int channels_per_hour = 30;
  // Open connections allowed from one address.
  std::size_t connections_per_address = 256;
  Clock clock = system_now;
  bool stop_on_signals = false;  // SIGINT and SIGTERM end run()
};

}  // namespace tindrel::svc
