// Fan-out benchmark for the local service, and its floor.
//
//   service-bench floor                 a bare WebSocket server that sends every message it
//                                       receives to every connection; prints its port
//   service-bench drive URL MODE N M KEY...
//                                       N connections in one channel (keys used in turn), one
//                                       of them sends M messages with at most 32 in flight;
//                                       prints deliveries per second and median latency (µs)
//
// MODE is "service" (authenticate, join "general", MSG_SEND) or "floor". The floor does what any
// broadcast must: it frames the bytes of a message as the service delivers them (a MSG_RECV
// record of the same fields) to every connection, over the same kind of sockets (TCP_NODELAY,
// one WebSocket message per write). Clients read both the same way.
#include <utility>  // Boost 1.74 forgets it for std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench_client.hpp"

namespace bench = tindrel::bench;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// ---- floor: broadcast echo ----

struct FloorConn;
std::vector<std::shared_ptr<FloorConn>> g_floor;

struct FloorConn : std::enable_shared_from_this<FloorConn> {
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<std::shared_ptr<const std::string>> queue;
  explicit FloorConn(tcp::socket s) : ws(std::move(s)) {}
  void start() {
    ws.binary(true);
    ws.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      g_floor.push_back(self);
      self->read();
    });
  }
  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        std::erase(g_floor, self);
        return;
      }
      auto data = self->buffer.cdata();
      auto msg =
          std::make_shared<const std::string>(static_cast<const char*>(data.data()), data.size());
      self->buffer.consume(self->buffer.size());
      for (auto& c : g_floor) c->send(msg);
      self->read();
    });
  }
  void send(std::shared_ptr<const std::string> m) {
    queue.push_back(std::move(m));
    if (queue.size() == 1) write();
  }
  void write() {
    ws.async_write(net::buffer(*queue.front()),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec) return;
                     self->queue.pop_front();
                     if (!self->queue.empty()) self->write();
                   });
  }
};

int run_floor() {
  net::io_context io{1};
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  std::cout << "FLOOR_PORT " << acceptor.local_endpoint().port() << std::endl;
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](beast::error_code ec, tcp::socket s) {
      if (!ec) {
        // As the service does: small frames leave at once.
        s.set_option(tcp::no_delay(true), ec);
        std::make_shared<FloorConn>(std::move(s))->start();
      }
      accept();
    });
  };
  accept();
  io.run();
  return 0;
}

// ---- driver ----

struct Driver {
  bool service = true;
  int n = 0;
  int m = 0;
  int sent = 0;
  int in_flight = 0;
  long long delivered = 0;
  long long expected = 0;
  int ready = 0;
  Clock::time_point start;
  Clock::time_point end;
  std::vector<double> latencies;
  std::shared_ptr<bench::Client> sender;
  net::io_context* io = nullptr;

  void pump() {
    while (in_flight < 32 && sent < m) {
      const auto stamp = bench::now_ns();
      const std::string content = "bench " + std::to_string(sent) + " " + std::to_string(stamp);
      sender->send(bench::message_frame(service, sent + 1, content, stamp));
      ++sent;
      ++in_flight;
    }
  }

  void on_delivered(int index, std::string_view content) {
    if (!content.starts_with("bench ")) return;
    const auto stamp = std::stoll(std::string(content.substr(content.rfind(' ') + 1)));
    latencies.push_back(static_cast<double>(bench::now_ns() - stamp) / 1000.0);
    ++delivered;
    if (index == sender->index()) {
      --in_flight;
      pump();
    }
    if (delivered == expected) {
      end = Clock::now();
      io->stop();
    }
  }

  void begin() {
    start = Clock::now();
    pump();
  }
};

int run_drive(const std::string& url, const std::string& mode, int n, int m,
              const std::vector<std::string>& keys) {
  net::io_context io{1};
  Driver d;
  d.io = &io;
  d.service = mode == "service";
  d.n = n;
  d.m = m;
  d.expected = static_cast<long long>(n) * m;
  d.latencies.reserve(static_cast<std::size_t>(d.expected));
  const bench::ClientEvents events{
      [&d] {
        if (++d.ready == d.n) d.begin();
      },
      [&d](int index, std::string_view content) { d.on_delivered(index, content); }};
  const auto clients = bench::connect_clients(io, url, n, d.service, keys, events);
  d.sender = clients[0];
  io.run_for(std::chrono::seconds(120));
  if (d.delivered != d.expected) {
    std::cerr << "delivered " << d.delivered << " of " << d.expected << "\n";
    return 1;
  }
  auto secs = std::chrono::duration<double>(d.end - d.start).count();
  std::nth_element(d.latencies.begin(),
                   d.latencies.begin() + static_cast<long>(d.latencies.size() / 2),
                   d.latencies.end());
  auto median = d.latencies[d.latencies.size() / 2];
  std::printf("RESULT %.0f %.1f\n", static_cast<double>(d.delivered) / secs, median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "floor") return run_floor();
  if (args.size() >= 5 && args[0] == "drive") {
    std::vector<std::string> keys(args.begin() + 5, args.end());
    return run_drive(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]), keys);
  }
  std::cerr << "usage: service-bench floor | drive URL service|floor N M [KEY...]\n";
  return 2;
}
