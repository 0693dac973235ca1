// The real service binary killed with SIGKILL again and again while a client streams messages
// over the realtime protocol: every message the service confirmed (its echo came back) must be
// in the channel exactly once after the last restart, and nothing may be stored twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "client.hpp"

namespace tindrel::test {
namespace {

namespace fs = std::filesystem;

// One run of the service binary, its output in a file of the data folder.
class ServiceProcess {
 public:
  // Starts the binary in a forked child with stdout and stderr sent to a per-run file, then polls
  // that file until the listening line appears or 20 seconds pass; a port of 0 lets the service
  // choose one, and port() stays 0 when the line never shows.
  ServiceProcess(const fs::path& data, std::uint16_t port, bool seed) {
    // runs_ counts every construction in the process, so each run writes its own out.1, out.2 and
    // so on, and a restart never reads an earlier run's lines.
    auto out = data / ("out." + std::to_string(++runs_));
    pid_ = ::fork();
    if (pid_ == 0) {
      auto port_text = std::to_string(port);
      std::FILE* f = std::fopen(out.c_str(), "w");
      if (f) {
        ::dup2(::fileno(f), 1);
        ::dup2(::fileno(f), 2);
      }
      std::vector<const char*> argv{
          TINDREL_SERVICE_BIN, "--port", port_text.c_str(),   "--data", data.c_str(),
          "--account-rate",    "0",      "--connection-rate", "0"};
      if (seed) argv.push_back("--seed-demo");
      argv.push_back(nullptr);
      ::execv(TINDREL_SERVICE_BIN, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      output_ = text.str();
      auto at = output_.find("TINDREL_LISTENING http://127.0.0.1:");
      if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
        // 35 is the length of the marker text, so the substring starts at the port digits and stoi
        // stops after them; the newline check above makes sure the number is complete before it is
        // read.
        port_ = static_cast<std::uint16_t>(std::stoi(output_.substr(at + 35)));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~ServiceProcess() { kill(SIGTERM); }

  // Waiting after the signal reaps the child, and setting pid_ to -1 makes the destructor's
  // SIGTERM a no-op after a SIGKILL.
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::uint16_t port() const { return port_; }
  // The key of a demo account, from the lines a seeding run prints.
  std::string key(const std::string& name) const {
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("TINDREL_ACCOUNT ", 0) != 0) continue;
      // 16 is the length of the "TINDREL_ACCOUNT " prefix; lines whose rest fails to parse are
      // skipped, and an unknown name gives an empty key.
      auto j = json::parse(line.substr(16), nullptr, false);
      if (j.is_object() && j.value("name", "") == name) return j.value("key", "");
    }
    return "";
  }

 private:
  static inline int runs_ = 0;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string output_;
};

// Every stored text of a channel, oldest last, read through the history pages.
std::vector<std::string> stored_texts(std::uint16_t port, const std::string& key,
                                      const std::string& channel) {
  std::vector<std::string> out;
  std::string cursor;
  // Follows next_cursor page by page, at most 1000 pages of 200; it stops at the first failed
  // request, when has_more is false, or when no cursor comes back.
  for (int page = 0; page < 1000; ++page) {
    auto target = "/api/v1/channels/" + channel + "/messages?limit=200&direction=older";
    if (!cursor.empty()) target += "&cursor=" + cursor;
    auto r = api(port, "GET", target, key);
    EXPECT_EQ(r.status, 200u) << r.raw;
    if (r.status != 200u) break;
    for (const auto& m : r.body["messages"]) out.push_back(m.value("content", ""));
    cursor = r.body.value("next_cursor", "");
    if (!r.body.value("has_more", false) || cursor.empty()) break;
  }
  return out;
}

TEST(Chaos, KilledMidStreamTheServiceKeepsEveryConfirmedMessageOnce) {
  constexpr int kMessages = 5000;
  // At most this many sends are unconfirmed at once, so each kill lands with up to 48 messages
  // whose fate the client cannot know.
  constexpr int kInFlight = 48;
  char pattern[] = "/tmp/tindrel-chaos-XXXXXX";
  fs::path data = ::mkdtemp(pattern);
  std::mt19937 rng(20261215);
  // Kills come after a random number of further confirmations, with sends still in flight.
  std::uniform_int_distribution<int> kill_after(20, 200);

  auto service = std::make_unique<ServiceProcess>(data, 0, true);
  ASSERT_NE(service->port(), 0) << "the service did not start";
  const auto port = service->port();
  const auto key = service->key("Alice");
  ASSERT_FALSE(key.empty());

  // Texts whose own echo came back; only these must be stored, while texts still in flight at a
  // kill may or may not be.
  std::set<std::string> confirmed;
  int next = 0;
  int kills = 0;
  while (next < kMessages) {
    auto client = WsClient::connect(port);
    ASSERT_TRUE(client->auth(key));
    // Joined from far ahead, so no replay mixes into the echoes.
    client->send(svc::CHAN_JOIN, {{"channel_id", "general"}, {"since_seq", 1LL << 40}});
    std::set<std::string> in_flight;
    // The threshold counts total confirmations: with 300 confirmed and a draw of 57, the service
    // dies once 357 are confirmed.
    const int kill_at = static_cast<int>(confirmed.size()) + kill_after(rng);
    bool killed = false;
    while (!client->closed()) {
      // After the kill no new texts are started, so in_flight holds only what was sent before it.
      while (!killed && next < kMessages && static_cast<int>(in_flight.size()) < kInFlight) {
        auto text = "chaos " + std::to_string(next++);
        // 6 is the length of "chaos ", so "chaos 17" is sent with request id "r17".
        auto request = "r" + text.substr(6);
        client->send(svc::MSG_SEND, {{"request_id", request},
                                     {"channel_id", "general"},
                                     {"content", text},
                                     {"reply_to", 0}});
        in_flight.insert(text);
      }
      if (!killed && (static_cast<int>(confirmed.size()) >= kill_at || next >= kMessages)) {
        // With every text sent and confirmed the connection ends without a kill; otherwise, even
        // after the last send, the kill still waits for its threshold.
        if (next >= kMessages && in_flight.empty()) break;
        if (static_cast<int>(confirmed.size()) >= kill_at) {
          service->kill(SIGKILL);
          killed = true;
          ++kills;
        }
      }
      // Five seconds of silence or a closed socket ends this connection; after the kill, echoes
      // already on their way are still read until the close is seen.
      auto f = client->next(std::chrono::milliseconds(5000));
      if (!f) break;
      if (f->op == svc::ERROR) ADD_FAILURE() << "refused: " << f->body.dump();
      if (f->op != svc::MSG_RECV) continue;
      auto text = f->body.value("content", "");
      // Frames without request_id are other traffic; erasing from this connection's in_flight lets
      // each send be confirmed at most once.
      if (!f->body.contains("request_id") || in_flight.erase(text) == 0) continue;
      EXPECT_TRUE(confirmed.insert(text).second) << "echoed twice: " << text;
    }
    client.reset();
    // Resetting first stops with SIGTERM a service that was not killed; the replacement takes the
    // same port, so port stays valid for the final check.
    if (killed || next < kMessages) {
      service.reset();
      service = std::make_unique<ServiceProcess>(data, port, false);
      ASSERT_EQ(service->port(), port) << "the service did not come back";
    }
  }

  EXPECT_GE(kills, 8) << "too few kills to mean anything";
  // kMessages / 2u is 2500, so more than half of the 5000 sends must have been confirmed.
  EXPECT_GT(confirmed.size(), kMessages / 2u);
  std::map<std::string, int> stored;
  for (const auto& text : stored_texts(port, key, "general")) {
    // Only the test's own texts are counted, so other messages in general do not change the
    // result.
    if (text.rfind("chaos ", 0) == 0) ++stored[text];
  }
  int lost = 0, doubled = 0;
  for (const auto& text : confirmed) lost += stored.count(text) == 0 ? 1 : 0;
  // Doubles are counted over every stored text, confirmed or not.
  for (const auto& [text, n] : stored) doubled += n > 1 ? 1 : 0;
  EXPECT_EQ(lost, 0) << "confirmed messages lost";
  EXPECT_EQ(doubled, 0) << "messages stored more than once";
  std::cout << "[chaos] " << next << " sent, " << confirmed.size() << " confirmed, "
            << stored.size() << " stored, " << kills << " kills\n";

  service.reset();
  std::error_code ec;
  fs::remove_all(data, ec);
}

}  // namespace
}  // namespace tindrel::test
