/*
 * Runs the benchmark's WebSocket clients: each Client owns one stream, a read loop that hands
 * every frame to on_frame, and a write queue with one async_write in flight at a time.
 * connect_clients connects every socket synchronously before any read starts, then starts the
 * reads and, for the service, sends AUTH. The AUTH_OK reply triggers the channel join and the
 * ready event. Frames are one opcode byte followed by a MessagePack body, which content_of reads
 * in place.
 */
#include "bench_client.hpp"

#include <msgpack.hpp>

#include <chrono>

#include "wire.hpp"

namespace tindrel::bench {

namespace beast = boost::beast;
using tcp = net::ip::tcp;

Client::Client(net::io_context& io, int index, const ClientEvents& events)
    : index_(index), events_(events), ws_(io) {}

void Client::send(std::string frame) {
  queue_.push_back(std::move(frame));
  // Only the push that makes the queue non-empty starts a write; later frames wait for the
  // completion handler, because a Beast stream allows one outstanding write.
  if (queue_.size() == 1) write();
}

void Client::write() {
  ws_.async_write(net::buffer(queue_.front()),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    if (ec) return;
                    self->queue_.pop_front();
                    if (!self->queue_.empty()) self->write();
                  });
}

void Client::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return;
    auto data = self->buffer_.cdata();
    self->on_frame({static_cast<const char*>(data.data()), data.size()});
    // The whole buffer is cleared after on_frame, so the views passed to on_frame and to delivered
    // are valid only during that call.
    self->buffer_.consume(self->buffer_.size());
    self->read();
  });
}

void Client::on_frame(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto op = static_cast<std::uint8_t>(bytes[0]);
  if (op == svc::PING) {
    send(std::string(1, static_cast<char>(svc::PONG)));
  } else if (op == svc::AUTH_OK) {
    // 1 << 40 is 1099511627776, a sequence far beyond the ones the benches send.
    send(svc::encode_frame(svc::CHAN_JOIN, {{"channel_id", "general"}, {"since_seq", 1LL << 40}}));
    events_.ready();
  } else if (op == svc::MSG_RECV) {
    events_.delivered(index_, content_of(bytes));
  }
}

std::vector<std::shared_ptr<Client>> connect_clients(net::io_context& io, const std::string& url,
                                                     int n, bool service,
                                                     const std::vector<std::string>& keys,
                                                     const ClientEvents& events) {
  const std::string hostport = url.substr(url.find("//") + 2);
  const std::string host = hostport.substr(0, hostport.find(':'));
  const auto port = static_cast<unsigned short>(std::stoi(hostport.substr(hostport.find(':') + 1)));
  std::vector<std::shared_ptr<Client>> clients;
  for (int i = 0; i < n; ++i) {
    auto c = std::make_shared<Client>(io, i, events);
    auto& sock = beast::get_lowest_layer(c->ws_);
    // Connect and handshake block, so all n clients are connected before the caller runs the loop.
    sock.connect(tcp::endpoint(net::ip::make_address(host), port));
    sock.socket().set_option(tcp::no_delay(true));
    c->ws_.handshake(hostport, "/ws");
    c->ws_.binary(true);
    clients.push_back(c);
  }
  for (auto& c : clients) {
    c->read();
    if (service) {
      // Keys go round by index: with five clients and two keys, clients 0, 2 and 4 use the first.
      // With no keys, an empty key is sent.
      const std::string key =
          keys.empty() ? std::string() : keys[static_cast<std::size_t>(c->index()) % keys.size()];
      c->send(svc::encode_frame(svc::AUTH, {{"method", "apikey"}, {"key", key}}));
    }
  }
  if (!service) {
    // Once the caller runs the loop, with the clients in hand.
    for (int i = 0; i < n; ++i) net::post(io, [&events] { events.ready(); });
  }
  return clients;
}

std::string message_frame(bool service, long long seq, const std::string& content,
                          std::int64_t stamp_ns) {
  if (!service) {
    // The timestamp field is whole seconds, from the nanosecond stamp divided by 1e9.
    return svc::encode_frame(svc::MSG_RECV, {{"seq", seq},
                                             {"channel_id", "general"},
                                             {"sender_id", "user_alice"},
                                             {"sender_name", "Alice"},
                                             {"content", content},
                                             {"timestamp", stamp_ns / 1000000000},
                                             {"reply_to", 0},
                                             {"edited", false}});
  }
  return svc::encode_frame(
      svc::MSG_SEND,
      {{"request_id", "bench"}, {"channel_id", "general"}, {"content", content}, {"reply_to", 0}});
}

std::string_view content_of(std::string_view bytes) {
  try {
    // Skips the opcode byte, so bytes must hold at least that byte.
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

std::int64_t now_ns() {
  // Steady-clock values only compare within one machine, which holds here since the sender and the
  // receivers share one process.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace tindrel::bench
