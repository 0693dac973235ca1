/*
 * Implements the test client: connect opens a blocking WebSocket on loopback, send encodes and
 * writes frames synchronously, and next drives a single asynchronous read with a deadline through
 * a private io_context held in Impl. The read state in Impl survives between calls, so a read that
 * timed out is picked up by the next call instead of being issued again. wait_for and auth are
 * built on next, which also answers PINGs. http, raw_tcp and api are one-shot requests, each on a
 * fresh connection and io_context.
 */
#include "client.hpp"

#include <utility>  // Boost 1.74 forgets it for std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <array>
#include <functional>

namespace tindrel::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http_ = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// State shared by the calls of one client: reading stays true while an async_read is pending, and
// done and ec are filled in by its handler.
struct WsClient::Impl {
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
  bool reading = false;
  bool done = false;
  bool closed = false;
  beast::error_code ec;
};

std::unique_ptr<WsClient> WsClient::connect(std::uint16_t port, int receive_buffer,
                                            const std::string& path) {
  auto c = std::unique_ptr<WsClient>(new WsClient());
  c->impl_ = std::make_unique<Impl>();
  auto& ws = c->impl_->ws;
  // The socket is opened first because an option can only be set on an open socket.
  ws.next_layer().open(tcp::v4());
  // Set before connecting, so that the window offered matches it.
  if (receive_buffer > 0) {
    ws.next_layer().set_option(net::socket_base::receive_buffer_size(receive_buffer));
  }
  ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  ws.handshake("127.0.0.1:" + std::to_string(port), path);
  // Every message written from here on goes out as a binary frame.
  ws.binary(true);
  return c;
}

WsClient::~WsClient() {
  // Closes only the TCP socket, with no WebSocket close frame.
  if (impl_ && !impl_->closed) {
    beast::error_code ec;
    impl_->ws.next_layer().close(ec);
  }
}

void WsClient::send(std::uint8_t op, const json& body) {
  send_raw(svc::encode_frame(op, body));
}

void WsClient::send_raw(const std::string& bytes) {
  if (impl_->closed) return;
  beast::error_code ec;
  impl_->ws.write(net::buffer(bytes), ec);
  // A failed write marks the client closed, so later sends are dropped and next returns none at
  // once.
  if (ec) impl_->closed = true;
}

std::optional<svc::Frame> WsClient::next(std::chrono::milliseconds timeout) {
  auto& m = *impl_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!m.closed) {
    // Only one read is ever pending; one left over from a timed-out call is reused rather than
    // started again.
    if (!m.reading) {
      m.reading = true;
      m.done = false;
      m.ws.async_read(m.buffer, [&m](beast::error_code ec, std::size_t) {
        m.done = true;
        m.ec = ec;
      });
    }
    // restart is needed because run_until leaves the context stopped once it has run out of work.
    m.io.restart();
    m.io.run_until(deadline);
    // The deadline passed with the read still pending; it stays pending for the next call.
    if (!m.done) return std::nullopt;
    m.reading = false;
    if (m.ec) {
      m.closed = true;
      return std::nullopt;
    }
    auto data = m.buffer.cdata();
    std::string bytes(static_cast<const char*>(data.data()), data.size());
    // The whole buffer is consumed, so the next read starts empty.
    m.buffer.consume(m.buffer.size());
    svc::Frame f;
    std::string error;
    // Frames that do not decode are dropped and waiting goes on toward the same deadline.
    if (!svc::decode_frame(bytes, f, error)) continue;
    if (f.op == svc::PING && answer_pings) {
      send(svc::PONG);
      continue;
    }
    return f;
  }
  return std::nullopt;
}

std::optional<svc::Frame> WsClient::wait_for(std::uint8_t op, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The time left is recomputed each round, so all skipped frames together still fit in the one
    // timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto f = next(left);
    if (!f) return std::nullopt;
    if (f->op == op) return f;
  }
}

std::optional<json> WsClient::auth(const std::string& key) {
  send(svc::AUTH, {{"method", "apikey"}, {"key", key}});
  auto f = next();
  // Only the first frame is looked at; anything other than AUTH_OK gives none.
  if (!f || f->op != svc::AUTH_OK) return std::nullopt;
  return f->body;
}

bool WsClient::closed() const {
  return impl_->closed;
}

int WsClient::close_code() const {
  return impl_->ws.reason().code;
}

HttpResult http(std::uint16_t port, const std::string& method, const std::string& target,
                const std::map<std::string, std::string>& headers, const std::string& body) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  // 11 selects HTTP/1.1; caller headers are set after Host and may replace it.
  http_::request<http_::string_body> req(http_::string_to_verb(method), target, 11);
  req.set(http_::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Sets Content-Length from the body.
  req.prepare_payload();
  beast::error_code ec;
  // The service may answer (413) and close before it has read a large body.
  http_::write(stream, req, ec);
  beast::flat_buffer buffer;
  http_::response_parser<http_::string_body> parser;
  // Raises the parser's body limit to 64 MiB.
  parser.body_limit(64 * 1024 * 1024);
  // The write error is not checked; whether a response header could be read decides the outcome.
  http_::read(stream, buffer, parser, ec);
  HttpResult out;
  if (ec && !parser.is_header_done()) return out;  // status 0: no answer
  auto res = parser.release();
  out.status = res.result_int();
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    out.headers[name] = std::string(f.value());
  }
  out.raw = res.body();
  out.body = json::parse(out.raw, nullptr, false);
  if (out.body.is_discarded()) out.body = nullptr;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

std::string raw_tcp(std::uint16_t port, const std::string& bytes) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  beast::error_code ec;
  // The service may give up on the request before it has all of it.
  net::write(socket, net::buffer(bytes), ec);
  // Shutting down the sending side tells the service the input is complete.
  socket.shutdown(tcp::socket::shutdown_send, ec);
  std::string out;
  std::array<char, 4096> chunk;
  bool done = false;
  // Each completed read appends its bytes and starts the next one, until an error such as end of
  // stream ends the chain.
  std::function<void()> read = [&] {
    socket.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
      out.append(chunk.data(), n);
      if (ec) {
        done = true;
        return;
      }
      read();
    });
  };
  read();
  // Runs at most 2 seconds; when the service keeps the connection open, what arrived so far is
  // returned.
  io.run_for(std::chrono::seconds(2));
  (void)done;
  return out;
}

HttpResult api(std::uint16_t port, const std::string& method, const std::string& target,
               const std::string& key, const json& body) {
  std::map<std::string, std::string> headers;
  // An empty key sends no X-API-Key header, and Content-Type is added only when there is a body.
  if (!key.empty()) headers["X-API-Key"] = key;
  std::string text;
  if (!body.is_null()) {
    headers["Content-Type"] = "application/json";
    text = body.dump();
  }
  return http(port, method, target, headers, text);
}

}  // namespace tindrel::test
