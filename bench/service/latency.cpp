// Delivery latency under a steady load: every connection of one channel sends at a fixed rate,
// whatever the answers do (an open loop, so a server that falls behind shows as growing
// latency instead of a slower sender), and every delivery to every connection is timed.
//
//   latency-bench MODE URL N RATE SECONDS KEY...
//       N connections (keys used in turn) each send RATE messages a second for SECONDS seconds;
//       prints "RESULT <deliveries> <expected> <median µs> <p99 µs> <max µs>"
//
// MODE is "service" (authenticate, join "general", MSG_SEND) or "floor": the bare broadcast of
// `service-bench floor`, sent the MSG_RECV record the service would deliver for each message.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench_client.hpp"

namespace bench = tindrel::bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
  bench::net::io_context io{1};
  bool service = true;
  int n = 0;
  int rate = 0;
  int seconds = 0;
  int ready = 0;
  long long delivered = 0;
  long long expected = 0;
  Clock::time_point start;
  std::vector<double> latencies;
  std::vector<std::shared_ptr<bench::Client>> clients;
  std::vector<bench::net::steady_timer> timers;
  std::vector<int> sent;

  int per_conn() const { return rate * seconds; }

  void begin() {
    start = Clock::now();
    for (int i = 0; i < n; ++i) tick(i);
  }

  // Sends on a fixed schedule from the run's start, each connection offset by its share of the
  // period, so the load is even and a late tick never shifts the ones after it.
  void tick(int i) {
    const auto at = static_cast<std::size_t>(i);
    if (sent[at] >= per_conn()) return;
    const auto period = std::chrono::nanoseconds(1'000'000'000LL / rate);
    timers[at].expires_at(start + period * sent[at] + period * i / n);
    timers[at].async_wait([this, i, at](boost::system::error_code ec) {
      if (ec) return;
      const auto stamp = bench::now_ns();
      const std::string content =
          "lat " + std::to_string(i) + " " + std::to_string(sent[at]) + " " + std::to_string(stamp);
      clients[at]->send(
          bench::message_frame(service, i * per_conn() + sent[at] + 1, content, stamp));
      ++sent[at];
      tick(i);
    });
  }

  void on_delivered(std::string_view content) {
    if (!content.starts_with("lat ")) return;
    const auto stamp = std::stoll(std::string(content.substr(content.rfind(' ') + 1)));
    latencies.push_back(static_cast<double>(bench::now_ns() - stamp) / 1000.0);
    if (++delivered == expected) io.stop();
  }
};

double percentile(std::vector<double>& v, double p) {
  auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(at), v.end());
  return v[at];
}

int drive(const std::string& mode, const std::string& url, int n, int rate, int seconds,
          const std::vector<std::string>& keys) {
  Run r;
  r.service = mode == "service";
  r.n = n;
  r.rate = rate;
  r.seconds = seconds;
  r.expected = static_cast<long long>(n) * n * rate * seconds;
  r.latencies.reserve(static_cast<std::size_t>(r.expected));
  r.sent.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) r.timers.emplace_back(r.io);
  const bench::ClientEvents events{
      [&r] {
        if (++r.ready == r.n) r.begin();
      },
      [&r](int, std::string_view content) { r.on_delivered(content); }};
  r.clients = bench::connect_clients(r.io, url, n, r.service, keys, events);
  r.io.run_for(std::chrono::seconds(seconds + 30));
  if (r.latencies.empty()) {
    std::cerr << "nothing was delivered\n";
    return 1;
  }
  auto median = percentile(r.latencies, 0.5);
  auto p99 = percentile(r.latencies, 0.99);
  auto max = *std::max_element(r.latencies.begin(), r.latencies.end());
  std::printf("RESULT %lld %lld %.1f %.1f %.1f\n", r.delivered, r.expected, median, p99, max);
  return r.delivered == r.expected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && (args[0] == "service" || args[0] == "floor")) {
    std::vector<std::string> keys(args.begin() + 5, args.end());
    return drive(args[0], args[1], std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]),
                 keys);
  }
  std::cerr << "usage: latency-bench service|floor URL N RATE SECONDS [KEY...]\n";
  return 2;
}
