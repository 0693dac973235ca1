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
#include <msgpack.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The `content` text of a MSG_RECV frame, read from the MessagePack map without building a
// document: the same small cost per delivery for both sides.
std::string_view content_of(std::string_view bytes) {
  try {
    auto handle = msgpack::unpack(bytes.data() + 1, bytes.size() - 1);
    const auto& o = handle.get();
    if (o.type != msgpack::type::MAP) return {};
    for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
      const auto& kv = o.via.map.ptr[i];
      if (kv.key.type == msgpack::type::STR && kv.val.type == msgpack::type::STR &&
          std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == "content") {
        // Points into `bytes`: strings are referenced, not copied, by default.
        return {kv.val.via.str.ptr, kv.val.via.str.size};
      }
    }
  } catch (const std::exception&) {
  }
  return {};
}

struct Driver;

struct Client : std::enable_shared_from_this<Client> {
  Driver& d;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<std::string> queue;
  bool sender = false;
  Client(Driver& dr, net::io_context& io) : d(dr), ws(io) {}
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
};

struct Driver {
  net::io_context io{1};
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
  std::shared_ptr<Client> sender;

  std::string payload(int i) {
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                   .count();
    std::string content = "bench " + std::to_string(i) + " " + std::to_string(now);
    if (!service) {
      // The record the service would deliver for this message, broadcast as it is.
      return tindrel::svc::encode_frame(tindrel::svc::MSG_RECV, {{"seq", i + 1},
                                                                 {"channel_id", "general"},
                                                                 {"sender_id", "user_alice"},
                                                                 {"sender_name", "Alice"},
                                                                 {"content", content},
                                                                 {"timestamp", now / 1000000000},
                                                                 {"reply_to", 0},
                                                                 {"edited", false}});
    }
    return tindrel::svc::encode_frame(tindrel::svc::MSG_SEND, {{"request_id", "bench"},
                                                               {"channel_id", "general"},
                                                               {"content", content},
                                                               {"reply_to", 0}});
  }

  void pump() {
    while (in_flight < 32 && sent < m) {
      sender->send(payload(sent));
      ++sent;
      ++in_flight;
    }
  }

  void on_message(Client& c, std::string_view bytes) {
    if (bytes.empty()) return;
    auto op = static_cast<std::uint8_t>(bytes[0]);
    if (op == tindrel::svc::PING) {
      c.send(std::string(1, static_cast<char>(tindrel::svc::PONG)));
      return;
    }
    if (op == tindrel::svc::AUTH_OK) {
      c.send(tindrel::svc::encode_frame(tindrel::svc::CHAN_JOIN,
                                        {{"channel_id", "general"}, {"since_seq", 1 << 30}}));
      if (++ready == n) begin();
      return;
    }
    if (op != tindrel::svc::MSG_RECV) return;
    auto content = content_of(bytes);
    if (content.rfind("bench ", 0) != 0) return;
    auto stamp = std::stoll(std::string(content.substr(content.rfind(' ') + 1)));
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                   .count();
    latencies.push_back(static_cast<double>(now - stamp) / 1000.0);
    ++delivered;
    if (&c == sender.get()) {
      --in_flight;
      pump();
    }
    if (delivered == expected) {
      end = Clock::now();
      io.stop();
    }
  }

  void begin() {
    start = Clock::now();
    pump();
  }
};

void Client::read() {
  ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return;
    auto data = self->buffer.cdata();
    self->d.on_message(*self, {static_cast<const char*>(data.data()), data.size()});
    self->buffer.consume(self->buffer.size());
    self->read();
  });
}

int run_drive(const std::string& url, const std::string& mode, int n, int m,
              std::vector<std::string> keys) {
  Driver d;
  d.service = mode == "service";
  d.n = n;
  d.m = m;
  d.expected = static_cast<long long>(n) * m;
  d.latencies.reserve(static_cast<std::size_t>(d.expected));
  auto hostport = url.substr(url.find("//") + 2);
  auto host = hostport.substr(0, hostport.find(':'));
  auto port = static_cast<unsigned short>(std::stoi(hostport.substr(hostport.find(':') + 1)));
  std::vector<std::shared_ptr<Client>> clients;
  for (int i = 0; i < n; ++i) {
    auto c = std::make_shared<Client>(d, d.io);
    beast::get_lowest_layer(c->ws).connect(tcp::endpoint(net::ip::make_address(host), port));
    c->ws.handshake(hostport, "/ws");
    c->ws.binary(true);
    clients.push_back(c);
  }
  d.sender = clients[0];
  for (int i = 0; i < n; ++i) {
    clients[static_cast<std::size_t>(i)]->read();
    if (d.service) {
      clients[static_cast<std::size_t>(i)]->send(tindrel::svc::encode_frame(
          tindrel::svc::AUTH,
          {{"method", "apikey"}, {"key", keys[static_cast<std::size_t>(i) % keys.size()]}}));
    }
  }
  if (!d.service) {
    d.ready = n;
    d.begin();
  }
  d.io.run_for(std::chrono::seconds(120));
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
    if (keys.empty()) keys.push_back("");
    return run_drive(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]), keys);
  }
  std::cerr << "usage: service-bench floor | drive URL service|floor N M [KEY...]\n";
  return 2;
}
