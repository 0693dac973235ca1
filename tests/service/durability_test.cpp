// The real service binary killed outright while a burst of messages is being stored: whatever it
// confirmed before it died is there after a restart on the same data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "client.hpp"

namespace tindrel::test {
namespace {

// One run of the binary; its stdout is read up to the listening line.
struct Running {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string printed;

  // Forks the binary with stdout on a pipe and reads until the listening line is complete; if the
  // pipe ends first, port stays 0 and printed keeps what came for the assertion message.
  Running(const std::filesystem::path& data, bool seed) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    // When seed is false, the null in the place of --seed-demo ends execl's argument list there.
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(TINDREL_SERVICE_BIN, TINDREL_SERVICE_BIN, "--port", "0", "--data", data.c_str(),
              "--account-rate", "0", "--connection-rate", "0", seed ? "--seed-demo" : nullptr,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char chunk[512];
    while (port == 0) {
      auto n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      printed.append(chunk, static_cast<std::size_t>(n));
      auto at = printed.find("TINDREL_LISTENING http://127.0.0.1:");
      if (at != std::string::npos && printed.find('\n', at) != std::string::npos) {
        port = static_cast<std::uint16_t>(std::stoi(printed.substr(at + 35)));
      }
    }
    ::close(out[0]);
  }
  ~Running() { end(SIGTERM); }
  void end(int signal) {
    // pid is -1 after the first end, so the destructor does nothing after a SIGKILL.
    if (pid <= 0) return;
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // Finds the name, goes back to the start of its line, then takes the text after the next "key":"
  // marker, 7 characters long, up to the closing quote.
  std::string key(const std::string& name) const {
    auto at = printed.find("\"name\":\"" + name + "\"");
    auto line = printed.rfind('\n', at) + 1;
    auto k = printed.find("\"key\":\"", line) + 7;
    return printed.substr(k, printed.find('"', k) - k);
  }
};

TEST(Durability, WhatWasConfirmedSurvivesAKillInTheMiddleOfABurst) {
  char pattern[] = "/tmp/tindrel-durability-XXXXXX";
  std::filesystem::path data = ::mkdtemp(pattern);
  std::set<std::string> confirmed;
  std::string key;
  {
    Running first(data, true);
    ASSERT_NE(first.port, 0) << first.printed;
    key = first.key("Bob");
    auto bob = WsClient::connect(first.port);
    ASSERT_TRUE(bob->auth(key));
    // All 400 are written without waiting for echoes, so many are still unstored when the kill
    // comes.
    const int sent = 400;
    for (int i = 0; i < sent; ++i) {
      auto id = "r" + std::to_string(i);
      bob->send(svc::MSG_SEND, {{"channel_id", "random"}, {"content", id}, {"request_id", id}});
    }
    // Killed once part of the burst is confirmed and the rest is still on its way.
    while (confirmed.size() < sent / 4) {
      // wait_for drops frames other than MSG_RECV; only echoes carrying a request_id count as
      // confirmed.
      auto f = bob->wait_for(svc::MSG_RECV);
      ASSERT_TRUE(f) << "only " << confirmed.size() << " confirmed";
      if (f->body.contains("request_id")) confirmed.insert(f->body["content"].get<std::string>());
    }
    first.end(SIGKILL);
    // Echoes sent before the death may still sit in the socket; they are read until 500 ms pass
    // without a frame or the socket closes.
    while (auto f = bob->next(500ms)) {
      if (f->op == svc::MSG_RECV && f->body.contains("request_id")) {
        confirmed.insert(f->body["content"].get<std::string>());
      }
    }
  }
  // Restarted without seeding on the same folder, so Bob's key from the first run must still be
  // accepted.
  Running second(data, false);
  ASSERT_NE(second.port, 0) << second.printed;
  auto page = api(second.port, "GET", "/api/v1/channels/random/messages?limit=200", key);
  std::set<std::string> stored;
  std::string cursor = page.body.value("next_cursor", "");
  // Reads at most 10 pages of 200, following next_cursor until has_more is false.
  for (int pages = 0; pages < 10; ++pages) {
    for (const auto& m : page.body["messages"]) stored.insert(m["content"].get<std::string>());
    if (!page.body.value("has_more", false)) break;
    page =
        api(second.port, "GET", "/api/v1/channels/random/messages?limit=200&cursor=" + cursor, key);
    cursor = page.body.value("next_cursor", "");
  }
  // Only losses are checked; a stored text that was never confirmed is allowed.
  for (const auto& c : confirmed) EXPECT_TRUE(stored.count(c)) << "confirmed " << c << " lost";
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

}  // namespace
}  // namespace tindrel::test
