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
#include <utility>  // Boost 1.74 forgets it for std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <msgpack.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "wire.hpp"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The `content` text of a MSG_RECV frame, read from the map without building a document.
std::string_view content_of(std::string_view bytes) {
  try {
    auto handle = msgpack::unpack(bytes.data() + 1, bytes.size() - 1);
    const auto& o = handle.get();
    if (o.type != msgpack::type::MAP) return {};
    for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
      const auto& kv = o.via.map.ptr[i];
      if (kv.key.type == msgpack::type::STR && kv.val.type == msgpack::type::STR &&
          std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == "content") {
        return {kv.val.via.str.ptr, kv.val.via.str.size};
      }
    }
  } catch (const std::exception&) {
  }
  return {};
}

struct Run;

struct Conn : std::enable_shared_from_this<Conn> {
  Run& run;
  int index;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<std::string> queue;
  net::steady_timer timer;
  int sent = 0;
  Conn(Run& r, int i, net::io_context& io) : run(r), index(i), ws(io), timer(io) {}
  void send(std::string m) {
    queue.push_back(std::move(m));
    if (queue.size() == 1) write();
  }
  void write() {
    ws.async_write(net::buffer(queue.front()),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec) return;
                     self->queue.pop_front();
                     if (!self->queue.empty()) self->write();
                   });
  }
  void read();
  void tick();
};

struct Run {
  net::io_context io{1};
  bool service = true;
  int n = 0;
  int rate = 0;
  int seconds = 0;
  int ready = 0;
  long long delivered = 0;
  long long expected = 0;
  Clock::time_point start;
  std::vector<double> latencies;
  std::vector<std::shared_ptr<Conn>> conns;

  int per_conn() const { return rate * seconds; }

  std::string payload(const Conn& c) {
    auto stamp = now_ns();
    auto content = "lat " + std::to_string(c.index) + " " + std::to_string(c.sent) + " " +
                   std::to_string(stamp);
    if (!service) {
      return tindrel::svc::encode_frame(tindrel::svc::MSG_RECV,
                                        {{"seq", c.index * per_conn() + c.sent + 1},
                                         {"channel_id", "general"},
                                         {"sender_id", "user_alice"},
                                         {"sender_name", "Alice"},
                                         {"content", content},
                                         {"timestamp", stamp / 1000000000},
                                         {"reply_to", 0},
                                         {"edited", false}});
    }
    return tindrel::svc::encode_frame(
        tindrel::svc::MSG_SEND,
        {{"request_id", "lat"}, {"channel_id", "general"}, {"content", content}, {"reply_to", 0}});
  }

  void begin() {
    start = Clock::now();
    for (auto& c : conns) c->tick();
  }

  void on_message(Conn& c, std::string_view bytes) {
    if (bytes.empty()) return;
    auto op = static_cast<std::uint8_t>(bytes[0]);
    if (op == tindrel::svc::PING) {
      c.send(std::string(1, static_cast<char>(tindrel::svc::PONG)));
      return;
    }
    if (op == tindrel::svc::AUTH_OK) {
      c.send(tindrel::svc::encode_frame(tindrel::svc::CHAN_JOIN,
                                        {{"channel_id", "general"}, {"since_seq", 1LL << 40}}));
      if (++ready == n) begin();
      return;
    }
    if (op != tindrel::svc::MSG_RECV) return;
    auto content = content_of(bytes);
    if (content.rfind("lat ", 0) != 0) return;
    auto stamp = std::stoll(std::string(content.substr(content.rfind(' ') + 1)));
    latencies.push_back(static_cast<double>(now_ns() - stamp) / 1000.0);
    if (++delivered == expected) io.stop();
  }
};

void Conn::read() {
  ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return;
    auto data = self->buffer.cdata();
    self->run.on_message(*self, {static_cast<const char*>(data.data()), data.size()});
    self->buffer.consume(self->buffer.size());
    self->read();
  });
}

// Sends on a fixed schedule from the run's start, each connection offset by its share of the
// period, so the load is even and a late tick never shifts the ones after it.
void Conn::tick() {
  if (sent >= run.per_conn()) return;
  auto period = std::chrono::nanoseconds(1'000'000'000LL / run.rate);
  auto due = run.start + period * sent + period * index / run.n;
  timer.expires_at(due);
  timer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->send(self->run.payload(*self));
    ++self->sent;
    self->tick();
  });
}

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
  auto hostport = url.substr(url.find("//") + 2);
  auto host = hostport.substr(0, hostport.find(':'));
  auto port = static_cast<unsigned short>(std::stoi(hostport.substr(hostport.find(':') + 1)));
  for (int i = 0; i < n; ++i) {
    auto c = std::make_shared<Conn>(r, i, r.io);
    auto& sock = beast::get_lowest_layer(c->ws);
    sock.connect(tcp::endpoint(net::ip::make_address(host), port));
    sock.socket().set_option(tcp::no_delay(true));
    c->ws.handshake(hostport, "/ws");
    c->ws.binary(true);
    r.conns.push_back(c);
  }
  for (int i = 0; i < n; ++i) {
    auto& c = r.conns[static_cast<std::size_t>(i)];
    c->read();
    if (r.service) {
      c->send(tindrel::svc::encode_frame(
          tindrel::svc::AUTH,
          {{"method", "apikey"}, {"key", keys[static_cast<std::size_t>(i) % keys.size()]}}));
    }
  }
  if (!r.service) {
    r.ready = n;
    r.begin();
  }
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
    if (keys.empty()) keys.push_back("");
    return drive(args[0], args[1], std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]),
                 keys);
  }
  std::cerr << "usage: latency-bench service|floor URL N RATE SECONDS [KEY...]\n";
  return 2;
}
