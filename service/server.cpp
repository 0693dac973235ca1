// The only translation unit that speaks sockets: HTTP and WebSocket on one port, every
// handler on one io_context thread, so the hub and the store need no locks.
#include <utility>  // Boost 1.74 forgets it for std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>

#include "accounts.hpp"
#include "crypto.hpp"
#include "http.hpp"
#include "hub.hpp"
#include "service.hpp"
#include "store.hpp"

namespace tindrel::svc {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

constexpr std::size_t kMaxQueuedFrames = 4096;

class WsSession : public Connection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Hub& hub, const Config& config)
      : ws_(std::move(socket)), hub_(hub), config_(config), timer_(ws_.get_executor()) {}

  void start(http::request<http::string_body> req) {
    ws_.read_message_max(config_.frame_limit);
    ws_.binary(true);
    beast::get_lowest_layer(ws_).expires_never();
    auto opt = websocket::stream_base::timeout::suggested(beast::role_type::server);
    ws_.set_option(opt);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->open_ = true;
      self->hub_.opened(self);
      self->read();
      self->schedule_ping();
    });
  }

  void send(std::string frame) override {
    if (!open_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames) {
      // A reader this far behind would only grow our memory; let it reconnect and catch up.
      close();
      return;
    }
    queue_.push_back(std::move(frame));
    if (queue_.size() == 1) write();
  }

  void close() override {
    if (closing_ || !open_) return;
    closing_ = true;
    timer_.cancel();
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) {});
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->finish();
        return;
      }
      auto data = self->buffer_.cdata();
      std::string_view bytes(static_cast<const char*>(data.data()), data.size());
      if (!bytes.empty() && static_cast<std::uint8_t>(bytes[0]) == 0xFF)
        self->awaiting_pong_ = false;
      self->hub_.received(*self, bytes);
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void write() {
    ws_.async_write(net::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        self->queue_.clear();
                        return;
                      }
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->write();
                    });
  }

  void schedule_ping() {
    timer_.expires_after(config_.ping_interval);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->closing_) return;
      self->awaiting_pong_ = true;
      self->send(std::string(1, static_cast<char>(0xFE)));
      self->timer_.expires_after(self->config_.pong_timeout);
      self->timer_.async_wait([self](beast::error_code ec2) {
        if (ec2 || self->closing_) return;
        if (self->awaiting_pong_) {
          self->close();
          return;
        }
        self->schedule_ping();
      });
    });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    timer_.cancel();
    if (open_) hub_.closed(*this);
  }

  websocket::stream<beast::tcp_stream> ws_;
  Hub& hub_;
  const Config& config_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool open_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool awaiting_pong_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Router& router, Hub& hub, const Config& config)
      : stream_(std::move(socket)), router_(router), hub_(hub), config_(config) {}

  void start() { read_header(); }

 private:
  void read_header() {
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // A declared length is checked against this while the header is parsed, so it has to be
    // the largest limit; the limit of the target is applied once the target is known.
    parser_->body_limit(std::max(config_.upload_limit + 64 * 1024, config_.body_limit));
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->shut();
                              self->read_body();
                            });
  }

  void read_body() {
    auto target = parser_->get().target();
    auto limit = router_.body_limit(std::string_view(target.data(), target.size()));
    if (auto declared = parser_->content_length(); declared && *declared > limit) {
      return respond_error(413, "Request body too large");
    }
    parser_->body_limit(limit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec == http::error::body_limit) {
                         return self->respond_error(413, "Request body too large");
                       }
                       if (ec) return self->shut();
                       self->handle();
                     });
  }

  void handle() {
    auto req = parser_->release();
    if (websocket::is_upgrade(req)) {
      auto path = std::string_view(req.target().data(), req.target().size());
      path = path.substr(0, path.find('?'));
      if (path != "/ws") return respond_error(404, "Not found");
      // The page connects from its own origins; any origin may open the socket, since the
      // key inside the first frame is what grants access.
      stream_.expires_never();
      std::make_shared<WsSession>(stream_.release_socket(), hub_, config_)->start(std::move(req));
      return;
    }
    HttpRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    for (const auto& f : req) {
      std::string name(f.name_string());
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r.headers[name] = std::string(f.value());
    }
    r.body = std::move(req.body());
    auto out = router_.handle(r);
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(out.status), req.version());
    res->set(http::field::server, "tindrel-service");
    if (!out.content_type.empty()) res->set(http::field::content_type, out.content_type);
    for (const auto& [k, v] : out.headers) res->set(k, v);
    res->keep_alive(req.keep_alive());
    if (req.method() == http::verb::head) {
      res->content_length(out.body.size());
    } else {
      res->body() = std::move(out.body);
      res->prepare_payload();
    }
    write(res);
  }

  void respond_error(unsigned status, const std::string& message) {
    auto res =
        std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
    res->set(http::field::content_type, "application/json");
    res->body() = "{\"error\":\"" + message + "\"}";
    res->keep_alive(false);
    res->prepare_payload();
    write(res);
  }

  void write(std::shared_ptr<http::response<http::string_body>> res) {
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                        if (ec || !res->keep_alive()) return self->shut();
                        self->read_header();
                      });
  }

  // Half-closes, then reads and drops what the client still sends for a few seconds: closing
  // with unread data would reset the connection and could destroy our answer (a 413 sent
  // before the body) on the way.
  void shut() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(5));
    drain();
  }

  void drain() {
    drain_.resize(16 * 1024);
    stream_.async_read_some(net::buffer(drain_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) self->drain();
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string drain_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Router& router_;
  Hub& hub_;
  const Config& config_;
};

std::string load_or_create_secret(const std::filesystem::path& file) {
  {
    std::ifstream in(file);
    std::string s;
    if (in >> s && s.size() == 64) return s;
  }
  auto s = random_hex(32);
  std::ofstream out(file, std::ios::trunc);
  out << s << "\n";
  out.close();
  std::error_code ec;
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  return s;
}

}  // namespace

struct Service::Impl {
  // Declared first so it outlives every socket that the members below may still hold.
  net::io_context io{1};
  Config config;
  std::unique_ptr<Store> store;
  std::optional<Accounts> accounts;
  std::optional<Hub> hub;
  std::optional<Router> router;
  tcp::acceptor acceptor{io};
  net::steady_timer scheduler{io};
  std::vector<DemoAccount> demo;

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        if (ec == net::error::operation_aborted) return;
      } else {
        std::make_shared<HttpSession>(std::move(socket), *router, *hub, config)->start();
      }
      accept();
    });
  }

  void tick() {
    try {
      hub->deliver_due();
    } catch (const std::exception& e) {
      std::cerr << "tindrel-service: scheduled delivery failed: " << e.what() << "\n";
    }
    scheduler.expires_after(config.schedule_tick);
    scheduler.async_wait([this](beast::error_code ec) {
      if (!ec) tick();
    });
  }
};

Service::Service(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Service::~Service() = default;

std::unique_ptr<Service> Service::create(Config config, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->config = std::move(config);
  auto& c = impl->config;
  std::error_code ec;
  std::filesystem::create_directories(c.data / "uploads", ec);
  if (ec) {
    error = "cannot create data folder " + c.data.string() + ": " + ec.message();
    return nullptr;
  }
  impl->store = Store::open((c.data / "tindrel.db").string(), error);
  if (!impl->store) return nullptr;
  try {
    auto secret = load_or_create_secret(c.data / "service.secret");
    impl->accounts.emplace(*impl->store, c.clock, secret);
    impl->hub.emplace(*impl->store, c.clock);
    impl->router.emplace(c, *impl->store, *impl->hub, *impl->accounts);
    if (!impl->store->setting("vapid_public")) {
      auto pair = generate_p256();
      impl->store->set_setting("vapid_private", pair.private_pem);
      impl->store->set_setting("vapid_public", pair.public_b64url);
    }
    if (c.seed_demo) {
      impl->demo = seed_demo(*impl->store, *impl->accounts, c.clock(), c.require_approval);
    }
    if (impl->demo.empty() && c.reissue_demo_keys) {
      impl->demo = reissue_demo_keys(*impl->store, *impl->accounts);
    }
    tcp::endpoint ep(net::ip::make_address(c.host), c.port);
    impl->acceptor.open(ep.protocol());
    impl->acceptor.set_option(net::socket_base::reuse_address(true));
    impl->acceptor.bind(ep);
    impl->acceptor.listen();
    c.port = impl->acceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  return std::unique_ptr<Service>(new Service(std::move(impl)));
}

std::uint16_t Service::port() const {
  return impl_->config.port;
}

const std::vector<DemoAccount>& Service::demo_accounts() const {
  return impl_->demo;
}

void Service::run() {
  std::optional<net::signal_set> signals;
  if (impl_->config.stop_on_signals) {
    // Handled on the io_context, not in a signal handler, where almost nothing is safe.
    signals.emplace(impl_->io, SIGINT, SIGTERM);
    signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) stop();
    });
  }
  impl_->accept();
  impl_->tick();
  impl_->io.run();
}

void Service::stop() {
  net::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    impl->scheduler.cancel();
    impl->io.stop();
  });
}

}  // namespace tindrel::svc
