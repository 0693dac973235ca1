// The WebSocket client both service benches drive the service and its floor with: the same
// sockets, the same handshake, the same reading of every frame, so that a difference between
// the two sides is the server's.
#pragma once

#include <utility>  // Boost 1.74 forgets it for std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::bench {

namespace net = boost::asio;

// What a client is told about, on the io_context's thread.
struct ClientEvents {
  // A client may start: it has joined "general" (service) or is connected (floor).
  std::function<void()> ready;
  // The `content` of a MSG_RECV frame that reached client number `index`.
  std::function<void(int index, std::string_view content)> delivered;
};

// One connection to a server's "/ws". Answers PING; after AUTH_OK joins "general" with no
// history.
class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(net::io_context& io, int index, const ClientEvents& events);
  int index() const { return index_; }
  // Queues one binary WebSocket message; messages leave one per write, in order.
  void send(std::string frame);

 private:
  friend std::vector<std::shared_ptr<Client>> connect_clients(net::io_context&, const std::string&,
                                                              int, bool,
                                                              const std::vector<std::string>&,
                                                              const ClientEvents&);
  void write();
  void read();
  void on_frame(std::string_view bytes);

  int index_;
  const ClientEvents& events_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
};

// N clients connected (TCP_NODELAY) to `url` ("ws://host:port") and reading. For the service
// each authenticates with the keys in turn and is ready once it has joined; for the floor all
// are ready as soon as the loop runs. `events` must outlive the clients.
std::vector<std::shared_ptr<Client>> connect_clients(net::io_context& io, const std::string& url,
                                                     int n, bool service,
                                                     const std::vector<std::string>& keys,
                                                     const ClientEvents& events);

// The frame one message travels as: MSG_SEND to the service; for the floor, the MSG_RECV record
// the service would deliver for it (sequence `seq`), broadcast as it is.
std::string message_frame(bool service, long long seq, const std::string& content,
                          std::int64_t stamp_ns);

// The `content` text of a MSG_RECV frame, read from the MessagePack map without building a
// document: the same small cost per delivery for both sides. Empty when there is none.
std::string_view content_of(std::string_view bytes);

// Nanoseconds of the steady clock, which the messages carry as their send time.
std::int64_t now_ns();

}  // namespace tindrel::bench
