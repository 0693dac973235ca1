/*
 * Fills a Config from the command line. It sets the data and dist folders and takes the bot token
 * from the environment, then matches each argument in turn. Options that take a value consume the
 * next argument through the `value` lambda, and numbers are checked by `number`. The first problem
 * sets `error` and returns error. Options applied before --help or an error stay in the Config.
 * Fields never named here, such as port and host, keep the values the Config started with.
 */
#include "options.hpp"

#include <cstdlib>
#include <string_view>

#ifndef TINDREL_DEFAULT_DIST
// The build may set this; otherwise "dist" is relative to the working folder.
#define TINDREL_DEFAULT_DIST "dist"
#endif

namespace tindrel::svc {
namespace {

// Accepts only plain decimal digits, with no sign, space or plus. At most 12 digits keeps v under
// 10^12, so it cannot overflow before the range check. For example, "-1" fails the digit check and
// "65536" fails the range check for --port.
bool number(const std::string& s, long long min, long long max, long long& out) {
  if (s.empty() || s.size() > 12) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  out = v;
  return true;
}

}  // namespace

std::string usage() {
  return "usage: tindrel-service [options]\n"
         "  --port N                 port to listen on (0: any free port; default 8787)\n"
         "  --host ADDR              address to bind (default 127.0.0.1)\n"
         "  --data DIR               data folder (default ./.data)\n"
         "  --dist DIR               built page to serve at / (default: the repository's dist/)\n"
         "  --seed-demo              fill an empty data folder with demo people and history\n"
         "  --reissue-demo-keys      give the demo people new keys on an already seeded folder\n"
         "  --require-approval       new Telegram accounts wait for an admin (the demo seed\n"
         "                           then adds Dave, who awaits approval)\n"
         "  --telegram-bot-token T   enables the Telegram login; better passed as\n"
         "                           TINDREL_TELEGRAM_BOT_TOKEN in the environment, since\n"
         "                           other users of the machine can read command lines\n"
         "  --allow-origin ORIGIN    also allow this origin cross-origin (repeatable)\n"
         "  --upload-limit BYTES     largest upload (default 10485760)\n"
         "  --public-url URL         address put in front of the links handed out (default:\n"
         "                           the address a request arrived on)\n"
         "  --account-rate N         requests a second per account, both protocols (default\n"
         "                           200, bursts of 5 s; 0: no limit)\n"
         "  --connection-rate N      requests a second per connection (default 100; 0: none)\n"
         "  --channels-per-hour N    new channels a non-admin may create an hour (default 30;\n"
         "                           0: no limit)\n"
         "  --connections-per-address N\n"
         "                           open connections allowed from one address (default 256)\n"
         "  --ping-interval-ms N     time between liveness checks (default 25000)\n"
         "  --pong-timeout-ms N      time allowed for the answer (default 10000)\n";
}

ParseResult parse_options(int argc, char** argv, Config& c, std::string& error) {
  c.data = ".data";
  c.dist = TINDREL_DEFAULT_DIST;
  // Read before the loop, so --telegram-bot-token on the command line overrides the environment.
  if (const char* token = std::getenv("TINDREL_TELEGRAM_BOT_TOKEN")) c.telegram_bot_token = token;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Advances i past the value it takes, so the loop never reads that value as an option; when
    // the option is last, it names the option in the error.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    // Checked where it appears: an earlier bad option has already returned error, and later
    // options are never looked at.
    if (arg == "--help" || arg == "-h") return ParseResult::help;
    if (arg == "--seed-demo") {
      c.seed_demo = true;
    } else if (arg == "--reissue-demo-keys") {
      c.reissue_demo_keys = true;
    } else if (arg == "--require-approval") {
      c.require_approval = true;
    } else if (arg == "--port") {
      if (!value(v)) return ParseResult::error;
      // 0 is allowed and means any free port, as the usage text says.
      if (!number(v, 0, 65535, n)) {
        error = "--port needs a number from 0 to 65535";
        return ParseResult::error;
      }
      c.port = static_cast<std::uint16_t>(n);
    } else if (arg == "--host") {
      if (!value(c.host)) return ParseResult::error;
    } else if (arg == "--data") {
      if (!value(v)) return ParseResult::error;
      c.data = v;
    } else if (arg == "--dist") {
      if (!value(v)) return ParseResult::error;
      c.dist = v;
    } else if (arg == "--telegram-bot-token") {
      if (!value(c.telegram_bot_token)) return ParseResult::error;
    } else if (arg == "--allow-origin") {
      if (!value(v)) return ParseResult::error;
      c.allow_origins.push_back(v);
    } else if (arg == "--upload-limit") {
      if (!value(v)) return ParseResult::error;
      if (!number(v, 1, 1LL << 30, n)) {
        error = "--upload-limit needs a number of bytes up to 1 GiB";
        return ParseResult::error;
      }
      c.upload_limit = static_cast<std::size_t>(n);
    } else if (arg == "--public-url") {
      if (!value(v)) return ParseResult::error;
      // rfind with position 0 tests for a prefix.
      if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
        error = "--public-url needs an http:// or https:// address";
        return ParseResult::error;
      }
      while (!v.empty() && v.back() == '/') v.pop_back();
      c.public_url = v;
    } else if (arg == "--account-rate" || arg == "--connection-rate" ||
               arg == "--channels-per-hour" || arg == "--connections-per-address") {
      if (!value(v)) return ParseResult::error;
      bool per_address = arg == "--connections-per-address";
      // Only --connections-per-address needs at least 1; for the other three, 0 means no limit.
      if (!number(v, per_address ? 1 : 0, 1000000, n)) {
        error = std::string(arg) + " needs a whole number";
        return ParseResult::error;
      }
      if (arg == "--account-rate") c.account_rate = static_cast<double>(n);
      if (arg == "--connection-rate") c.connection_rate = static_cast<double>(n);
      if (arg == "--channels-per-hour") c.channels_per_hour = static_cast<int>(n);
      if (per_address) c.connections_per_address = static_cast<std::size_t>(n);
    } else if (arg == "--ping-interval-ms" || arg == "--pong-timeout-ms") {
      if (!value(v)) return ParseResult::error;
      // From 10 ms up to one hour.
      if (!number(v, 10, 3600000, n)) {
        error = std::string(arg) + " needs a number of milliseconds";
        return ParseResult::error;
      }
      (arg == "--ping-interval-ms" ? c.ping_interval : c.pong_timeout) =
          std::chrono::milliseconds(n);
    } else {
      error = "unknown option " + std::string(arg);
      return ParseResult::error;
    }
  }
  return ParseResult::ok;
}

}  // namespace tindrel::svc
