// The only translation unit that speaks sockets: HTTP and WebSocket on one port, every
// handler on one io_context thread, so the hub and the store need no locks.
#include <utility>  // Boost 1.74 forgets it for std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "accounts.hpp"
#include "crypto.hpp"
#include "http.hpp"
#include "hub.hpp"
#include "private_files.hpp"
#include "rate.hpp"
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

// What the service knows of its live connections: how many each address holds, and how to end
// each one when the service stops. Shared with the sessions, which may outlive the service's
// other parts while the io_context is torn down.
class Closable {
 public:
  virtual ~Closable() = default;
  // Ends the connection politely: WebSockets get a close frame (going away).
  virtual void shutdown() = 0;
};

struct Registry {
  std::unordered_set<Closable*> live;
  std::unordered_map<std::string, std::size_t> per_address;
  bool stopping = false;
  std::function<void()> on_idle;  // called once nothing is live while stopping

  void leave(Closable* c) {
    live.erase(c);
    if (stopping && live.empty() && on_idle) on_idle();
  }
};

// One connection's place in the per-address count, handed on from the HTTP session to the
// WebSocket session it becomes.
class AddressSlot {
 public:
  AddressSlot(std::shared_ptr<Registry> registry, std::string address)
      : registry_(std::move(registry)), address_(std::move(address)) {
    ++registry_->per_address[address_];
  }
  ~AddressSlot() {
    auto it = registry_->per_address.find(address_);
    if (it != registry_->per_address.end() && --it->second == 0) {
      registry_->per_address.erase(it);
    }
  }
  AddressSlot(const AddressSlot&) = delete;
  AddressSlot& operator=(const AddressSlot&) = delete;

 private:
  std::shared_ptr<Registry> registry_;
  std::string address_;
};

// Where everything a WebSocket session writes goes: its own frames and what Beast writes by
// itself (the handshake answer, pongs, close frames), appended whole and in order to one buffer
// that leaves in as few writes as possible: at most one write is on its way, and whatever is
// added meanwhile goes out together in the next.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void put(net::const_buffer bytes) = 0;
  virtual void flush() = 0;
  // Why writing stopped; empty while the connection writes.
  virtual beast::error_code failure() const = 0;
  // Calls fn once everything put so far has been written, or writing failed.
  virtual void when_written(std::function<void(beast::error_code)> fn) = 0;
};

// The stream under the WebSocket: reads go to the socket, writes to the session's outbox.
class OutboxStream {
 public:
  using next_layer_type = beast::tcp_stream;
  using executor_type = next_layer_type::executor_type;

  explicit OutboxStream(tcp::socket socket) : next_(std::move(socket)) {}
  void attach(Outbox* outbox) { outbox_ = outbox; }
  Outbox& outbox() { return *outbox_; }
  next_layer_type& next_layer() { return next_; }
  const next_layer_type& next_layer() const { return next_; }
  executor_type get_executor() noexcept { return next_.get_executor(); }

  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    return next_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  // Taken whole at once; completes (never inline) as soon as the bytes are in the outbox.
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
        [this](auto done, const Buffers& bytes) {
          auto ec = outbox_->failure();
          std::size_t n = 0;
          if (!ec) {
            for (auto b : beast::buffers_range_ref(bytes)) outbox_->put(b);
            n = beast::buffer_bytes(bytes);
            outbox_->flush();
          }
          net::post(next_.get_executor(), beast::bind_front_handler(std::move(done), ec, n));
        },
        handler, buffers);
  }

 private:
  next_layer_type next_;
  Outbox* outbox_ = nullptr;
};

// Beast ends the connection through this once the close handshake is done: after what the
// outbox still holds. (Only asynchronous closes are used, so there is no blocking teardown.)
template <class Handler>
void async_teardown(beast::role_type role, OutboxStream& stream, Handler&& handler) {
  auto h = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
  stream.outbox().when_written([role, &stream, h](beast::error_code ec) {
    if (ec) {
      net::post(stream.get_executor(), beast::bind_front_handler(std::move(*h), ec));
      return;
    }
    websocket::async_teardown(role, stream.next_layer().socket(), std::move(*h));
  });
}

class WsSession : public Connection,
                  public Closable,
                  public Outbox,
                  public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Hub& hub, const Config& config, std::shared_ptr<Registry> registry,
            std::unique_ptr<AddressSlot> slot)
      : ws_(std::move(socket)),
        hub_(hub),
        config_(config),
        timer_(ws_.get_executor()),
        registry_(std::move(registry)),
        slot_(std::move(slot)) {
    ws_.next_layer().attach(this);
  }

  ~WsSession() override { registry_->leave(this); }

  void start(http::request<http::string_body> req) {
    registry_->live.insert(this);
    ws_.read_message_max(config_.frame_limit);
    ws_.binary(true);
    beast::get_lowest_layer(ws_).expires_never();
    auto opt = websocket::stream_base::timeout::suggested(beast::role_type::server);
    ws_.set_option(opt);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      if (self->registry_->stopping) return self->abort();
      self->open_ = true;
      self->hub_.opened(self);
      self->read();
      self->schedule_ping();
    });
  }

  using Connection::send;
  // A binary message, framed here: server frames are not masked, and Beast, which writes only
  // control frames of its own, puts those whole into the same outbox.
  void send(SharedFrame frame) override {
    if (!open_ || closing_ || failed_) return;
    if (out_.size() + flight_.size() + frame->size() > config_.outbound_limit) {
      // A reader this far behind would only grow our memory; let it reconnect and catch up.
      abort();
      return;
    }
    unsigned char head[10];
    std::size_t len = frame->size();
    std::size_t n = 2;
    head[0] = 0x82;  // final fragment, binary
    if (len < 126) {
      head[1] = static_cast<unsigned char>(len);
    } else if (len <= 0xFFFF) {
      head[1] = 126;
      head[2] = static_cast<unsigned char>(len >> 8);
      head[3] = static_cast<unsigned char>(len);
      n = 4;
    } else {
      head[1] = 127;
      for (int i = 0; i < 8; ++i) head[2 + i] = static_cast<unsigned char>(len >> (56 - 8 * i));
      n = 10;
    }
    put(net::buffer(head, n));
    put(net::buffer(*frame));
    flush();
  }

  void put(net::const_buffer bytes) override {
    out_.append(static_cast<const char*>(bytes.data()), bytes.size());
  }

  void flush() override {
    if (writing_ || out_.empty() || failed_) return;
    writing_ = true;
    flight_.swap(out_);
    net::async_write(
        beast::get_lowest_layer(ws_), net::buffer(flight_),
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->written(ec); });
  }

  beast::error_code failure() const override { return failed_; }

  void when_written(std::function<void(beast::error_code)> fn) override {
    if (!writing_ && (out_.empty() || failed_)) {
      fn(failed_);
      return;
    }
    written_.push_back(std::move(fn));
  }

  void close() override { close_with(websocket::close_code::normal); }

  void shutdown() override {
    if (open_) {
      close_with(websocket::close_code::going_away);
    } else {
      abort();
    }
  }

 private:
  // The close frame goes out after what is already in the outbox.
  void close_with(websocket::close_code code) {
    if (closing_ || !open_) return;
    closing_ = true;
    timer_.cancel();
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) {});
  }

  // Drops the connection without a goodbye; pending reads and writes end with an error.
  void abort() {
    closing_ = true;
    timer_.cancel();
    beast::get_lowest_layer(ws_).close();
  }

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

  void written(beast::error_code ec) {
    writing_ = false;
    flight_.clear();
    if (ec) {
      failed_ = ec;
      out_.clear();
    } else {
      flush();
    }
    if (writing_) return;  // what came meanwhile is on its way
    // Quiet now: a burst's buffers are not kept.
    if (out_.capacity() > kKeptBuffer) std::string().swap(out_);
    if (flight_.capacity() > kKeptBuffer) std::string().swap(flight_);
    auto waiting = std::move(written_);
    written_.clear();
    for (auto& fn : waiting) fn(failed_);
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

  static constexpr std::size_t kKeptBuffer = 64 * 1024;

  websocket::stream<OutboxStream> ws_;
  Hub& hub_;
  const Config& config_;
  net::steady_timer timer_;
  std::shared_ptr<Registry> registry_;
  std::unique_ptr<AddressSlot> slot_;
  beast::flat_buffer buffer_;
  std::string out_;     // to be written
  std::string flight_;  // being written
  bool writing_ = false;
  beast::error_code failed_;
  std::vector<std::function<void(beast::error_code)>> written_;
  bool open_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool awaiting_pong_ = false;
};

constexpr std::size_t kHeaderLimit = 16 * 1024;

std::string address_text(const tcp::endpoint& ep) {
  auto a = ep.address();
  auto host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  return host + ":" + std::to_string(ep.port());
}

class HttpSession : public Closable, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Router& router, Hub& hub, const Config& config,
              std::shared_ptr<Registry> registry, std::unique_ptr<AddressSlot> slot)
      : stream_(std::move(socket)),
        router_(router),
        hub_(hub),
        config_(config),
        registry_(std::move(registry)),
        slot_(std::move(slot)),
        rate_(config.connection_rate, config.rate_burst) {
    beast::error_code ec;
    auto local = stream_.socket().local_endpoint(ec);
    if (!ec) local_address_ = address_text(local);
  }

  ~HttpSession() override { registry_->leave(this); }

  void start() {
    registry_->live.insert(this);
    read_header();
  }

  void shutdown() override {
    // An answer being written is finished first; anything else ends now.
    if (state_ == State::writing) {
      keep_alive_ = false;
      return;
    }
    beast::error_code ec;
    stream_.socket().close(ec);
  }

 private:
  enum class State { reading, writing, draining };

  void read_header() {
    state_ = State::reading;
    parser_.emplace();
    // Headers are held to kHeaderLimit once parsed, so that the refusal can carry the CORS
    // headers; the parser's own limit only bounds what we buffer.
    parser_->header_limit(4 * kHeaderLimit);
    // The declared length is judged once the target is known (see read_body), not here, so
    // that a refusal can still be answered.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec == http::error::header_limit) {
                                return self->refuse("", 431, "Request headers too large");
                              }
                              if (ec) return self->shut();
                              self->read_body();
                            });
  }

  template <class Message>
  HttpRequest to_request(const Message& req) const {
    HttpRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(
        collapse_leading_slashes(std::string_view(req.target().data(), req.target().size())));
    for (const auto& f : req) {
      std::string name(f.name_string());
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r.headers[name] = std::string(f.value());
    }
    r.local_address = local_address_;
    return r;
  }

  void read_body() {
    auto request = to_request(parser_->get());
    auto origin = request.header("origin");
    std::size_t header_size = request.target.size();
    for (const auto& [name, value] : request.headers) header_size += name.size() + value.size() + 4;
    if (header_size > kHeaderLimit) return refuse(origin, 431, "Request headers too large");
    if (!rate_.take()) return refuse(origin, 429, "Too many requests; slow down");
    // Nobody without a key makes us read, let alone hold, a body.
    bool has_body = parser_->chunked() || parser_->content_length().value_or(0) > 0;
    if (has_body) {
      if (auto refused = router_.precheck(request)) return respond(std::move(*refused), 11, false);
    }
    auto limit = router_.body_limit(request.target);
    if (auto declared = parser_->content_length(); declared && *declared > limit) {
      return refuse(origin, 413, "Request body too large");
    }
    parser_->body_limit(limit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this(), origin](beast::error_code ec, std::size_t) {
                       if (ec == http::error::body_limit) {
                         return self->refuse(origin, 413, "Request body too large");
                       }
                       if (ec) return self->shut();
                       self->handle();
                     });
  }

  void handle() {
    auto req = parser_->release();
    if (websocket::is_upgrade(req)) {
      auto path = std::string_view(req.target().data(), req.target().size());
      path = collapse_leading_slashes(path.substr(0, path.find('?')));
      if (path != "/ws") return refuse("", 404, "Not found");
      // The page connects from its own origins; any origin may open the socket, since the
      // key inside the first frame is what grants access.
      stream_.expires_never();
      std::make_shared<WsSession>(stream_.release_socket(), hub_, config_, registry_,
                                  std::move(slot_))
          ->start(std::move(req));
      return;
    }
    // The API must not see or change what is not committed yet.
    hub_.flush();
    auto r = to_request(req);
    r.body = std::move(req.body());
    respond(router_.handle(r), req.version(), req.keep_alive(), req.method() == http::verb::head);
  }

  void respond(HttpResponse out, unsigned version, bool keep_alive, bool head_only = false) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(out.status), version);
    res->set(http::field::server, "tindrel-service");
    if (!out.content_type.empty()) res->set(http::field::content_type, out.content_type);
    for (const auto& [k, v] : out.headers) res->set(k, v);
    keep_alive_ = keep_alive && !registry_->stopping;
    res->keep_alive(keep_alive_);
    if (head_only) {
      res->content_length(out.body.size());
    } else {
      res->body() = std::move(out.body);
      res->prepare_payload();
    }
    write(res);
  }

  // An answer to a request we will not read on: the connection closes after it.
  void refuse(const std::string& origin, unsigned status, const std::string& message) {
    respond(router_.refusal(origin, status, message), 11, false);
  }

  void write(std::shared_ptr<http::response<http::string_body>> res) {
    state_ = State::writing;
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                        if (ec || !self->keep_alive_) return self->shut();
                        self->read_header();
                      });
  }

  // Half-closes, then reads and drops what the client still sends for a few seconds: closing
  // with unread data would reset the connection and could destroy our answer (a 413 sent
  // before the body) on the way.
  void shut() {
    state_ = State::draining;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (registry_->stopping) {
      stream_.socket().close(ec);
      return;
    }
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
  std::shared_ptr<Registry> registry_;
  std::unique_ptr<AddressSlot> slot_;
  TokenBucket rate_;
  std::string local_address_;
  State state_ = State::reading;
  bool keep_alive_ = true;
};

std::string load_or_create_secret(const std::filesystem::path& file) {
  {
    std::ifstream in(file);
    std::string s;
    if (in >> s && s.size() == 64) {
      make_private_file(file);
      return s;
    }
  }
  auto s = random_hex(32);
  if (!write_private_file(file, s + "\n")) {
    throw std::runtime_error("cannot write " + file.string());
  }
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
  std::optional<net::signal_set> signals;
  tcp::acceptor acceptor{io};
  net::steady_timer scheduler{io};
  net::steady_timer accept_pause{io};
  net::steady_timer deadline{io};
  std::shared_ptr<Registry> registry = std::make_shared<Registry>();
  std::vector<DemoAccount> demo;
  bool told_descriptors = false;

  ~Impl() { registry->on_idle = nullptr; }

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || registry->stopping) return;
      if (ec == net::error::no_descriptors || ec.value() == ENFILE) {
        // Out of descriptors: retrying at once would spin. Pause until some are freed.
        if (!told_descriptors) {
          std::cerr << "tindrel-service: out of file descriptors; pausing new connections\n";
          told_descriptors = true;
        }
        accept_pause.expires_after(std::chrono::milliseconds(100));
        accept_pause.async_wait([this](beast::error_code wait_ec) {
          if (!wait_ec && !registry->stopping) accept();
        });
        return;
      }
      if (!ec) admit(std::move(socket));
      accept();
    });
  }

  void admit(tcp::socket socket) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    auto address = peer.address().to_string();
    auto it = registry->per_address.find(address);
    if (it != registry->per_address.end() && it->second >= config.connections_per_address) {
      return;  // closed as it goes out of scope
    }
    // Small frames go out at once instead of waiting for the previous one's acknowledgement.
    socket.set_option(tcp::no_delay(true), ec);
    auto slot = std::make_unique<AddressSlot>(registry, address);
    std::make_shared<HttpSession>(std::move(socket), *router, *hub, config, registry,
                                  std::move(slot))
        ->start();
  }

  void tick() {
    try {
      hub->deliver_due();
    } catch (const std::exception& e) {
      std::cerr << "tindrel-service: scheduled delivery failed: " << e.what() << "\n";
    }
    // A wait that completed just before a stop cannot be cancelled any more: check here.
    if (registry->stopping) return;
    scheduler.expires_after(config.schedule_tick);
    scheduler.async_wait([this](beast::error_code ec) {
      if (!ec) tick();
    });
  }

  // Stops accepting, lets every frame already read be handled, says goodbye to every client
  // and returns from run() once they are gone, or after a short grace period.
  void begin_stop() {
    if (registry->stopping) return;
    registry->stopping = true;
    // Messages waiting for their commit are stored and sent before the goodbyes.
    try {
      hub->flush();
    } catch (const std::exception& e) {
      std::cerr << "tindrel-service: " << e.what() << "\n";
    }
    beast::error_code ec;
    acceptor.close(ec);
    scheduler.cancel();
    accept_pause.cancel();
    if (signals) signals->cancel();
    registry->on_idle = [this] { deadline.cancel(); };
    std::vector<Closable*> live(registry->live.begin(), registry->live.end());
    for (auto* c : live) {
      if (registry->live.count(c)) c->shutdown();
    }
    if (registry->live.empty()) return;
    deadline.expires_after(std::chrono::seconds(2));
    deadline.async_wait([this](beast::error_code wait_ec) {
      if (!wait_ec) io.stop();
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
  bool fresh = !std::filesystem::exists(c.data, ec);
  // A folder the user already had (even ".") keeps its mode; everything we make is private.
  if ((fresh && !make_private_dir(c.data, ec)) || !make_private_dir(c.data / "uploads", ec)) {
    error = "cannot create data folder " + c.data.string() + ": " + ec.message();
    return nullptr;
  }
  // SQLite gives its journal files the database file's mode, so setting that one is enough.
  auto db = c.data / "tindrel.db";
  if (!make_private_file(db)) {
    error = "cannot create " + db.string();
    return nullptr;
  }
  for (const char* side : {"-wal", "-shm"}) {
    auto file = db.string() + side;
    if (std::filesystem::exists(file, ec)) make_private_file(file);
  }
  impl->store = Store::open(db.string(), error);
  if (!impl->store) return nullptr;
  try {
    auto secret = load_or_create_secret(c.data / "service.secret");
    impl->accounts.emplace(*impl->store, c.clock, secret);
    impl->hub.emplace(*impl->store, c);
    impl->hub->set_defer(
        [io = &impl->io](std::function<void()> fn) { net::post(*io, std::move(fn)); });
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
  if (impl_->config.stop_on_signals) {
    // Handled on the io_context, not in a signal handler, where almost nothing is safe.
    impl_->signals.emplace(impl_->io, SIGINT, SIGTERM);
    impl_->signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) impl_->begin_stop();
    });
  }
  impl_->accept();
  impl_->tick();
  impl_->io.run();
}

void Service::stop() {
  net::post(impl_->io, [impl = impl_.get()] { impl->begin_stop(); });
}

}  // namespace tindrel::svc
