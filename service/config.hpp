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
  Clock clock = system_now;
  bool stop_on_signals = false;  // SIGINT and SIGTERM end run()
};

}  // namespace tindrel::svc
