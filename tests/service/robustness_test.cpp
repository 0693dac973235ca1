// What one client must not be able to do to the service, and how the service ends: answers to
// every refusal, rate and size limits, private files, socket options, a polite shutdown.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "harness.hpp"

namespace tindrel::test {
namespace {

// The Origin sent by requests here; refusals must echo it in access-control-allow-origin.
constexpr const char* kDesktop = "tindrel://tindrel.localhost";

// Header names are matched case-insensitively. The cast to unsigned char keeps std::tolower
// defined for bytes above 127.
std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// A raw request that announces a body but does not send it. The answer must therefore come from
// the headers alone.
struct Refusal {
  const char* label;
  std::string request;  // sent as raw bytes; the service must answer without the rest
  const char* status;
};

// upload_limit is 1000 bytes, so an upload declaring 100000 is over it. The 20000-byte header
// exceeds 16 KiB (16384 bytes). A missing or wrong key gives 401 even when the declared body is
// large.
TEST(Refusals, EveryRefusalIsAnsweredWithJsonAndCorsBeforeTheBody) {
  Harness h([](svc::Config& c) { c.upload_limit = 1000; });
  auto key = h.key("Bob");
  auto origin = std::string("Origin: ") + kDesktop + "\r\n";
  std::vector<Refusal> cases = {
      {"keyless upload announcing 10 MiB",
       "POST /api/v1/upload HTTP/1.1\r\nHost: x\r\n" + origin +
           "Content-Type: multipart/form-data; boundary=Q\r\nContent-Length: 10485760\r\n\r\n",
       "401"},
      {"wrong key, JSON body announced",
       "POST /api/v1/dm HTTP/1.1\r\nHost: x\r\nX-API-Key: td_nope\r\n" + origin +
           "Content-Type: application/json\r\nContent-Length: 200000\r\n\r\n",
       "401"},
      {"declared length of 10^12",
       "POST /api/v1/dm HTTP/1.1\r\nHost: x\r\nX-API-Key: " + key + "\r\n" + origin +
           "Content-Length: 1000000000000\r\n\r\n",
       "413"},
      {"upload declared over the limit",
       "POST /api/v1/upload HTTP/1.1\r\nHost: x\r\nX-API-Key: " + key + "\r\n" + origin +
           "Content-Type: multipart/form-data; boundary=Q\r\nContent-Length: 100000\r\n\r\n",
       "413"},
      {"headers over 16 KiB",
       "GET /api/v1/channels HTTP/1.1\r\nHost: x\r\n" + origin +
           "X-Pad: " + std::string(20000, 'p') + "\r\n\r\n",
       "431"},
  };
  for (const auto& c : cases) {
    auto answer = raw_tcp(h.port(), c.request);
    // rfind(…, 0) == 0 holds only when the answer begins with that status line.
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.label << "\n"
                                                                        << answer;
    EXPECT_NE(lower(answer).find(std::string("access-control-allow-origin: ") + kDesktop),
              std::string::npos)
        << c.label;
    EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << c.label;
  }
  // A body that is sent in full but is too large is refused the same way.
  auto big = http(h.port(), "POST", "/api/v1/dm",
                  {{"X-API-Key", key}, {"Origin", kDesktop}, {"Content-Type", "application/json"}},
                  std::string(1024 * 1024, ' '));
  EXPECT_EQ(big.status, 413u);
  EXPECT_EQ(big.headers["access-control-allow-origin"], kDesktop);
  // Without a key, a body is never looked at: bad JSON is a missing key first.
  auto bad = http(h.port(), "POST", "/api/v1/dm", {{"Content-Type", "application/json"}}, "{");
  EXPECT_EQ(bad.status, 401u);
  // Bob's key still works after the refusals above.
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/blocked", key).status, 200u);
}

// The server's end of a connection is a descriptor of this process: find it by its ports.
std::optional<int> server_socket(std::uint16_t service_port, std::uint16_t client_port) {
  // The service runs inside this test process, so its sockets appear among this process's own
  // descriptors. Descriptors that are not connected sockets fail getsockname or getpeername and
  // are skipped, and only IPv4 sockets are considered.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    // The service's end has the service port as its local port and the client's port as its peer
    // port. The client's own socket has them the other way round, so it never matches.
    if (ntohs(local.sin_port) == service_port && ntohs(peer.sin_port) == client_port) return fd;
  }
  return std::nullopt;
}

// The local ports of this process's connections to the service.
std::set<std::uint16_t> client_ports(std::uint16_t service_port) {
  // A client socket is one whose peer is the service port. Its local port is the value
  // server_socket needs to find the service's end.
  std::set<std::uint16_t> ports;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t pl = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == service_port) {
      sockaddr_in local{};
      socklen_t ll = sizeof local;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll);
      ports.insert(ntohs(local.sin_port));
    }
  }
  return ports;
}

// The service may queue at most 256 KiB for one connection before that reader counts as too slow.
TEST(Limits, ReaderThatFallsBehindIsClosed) {
  Harness h([](svc::Config& c) {
    c.outbound_limit = 256 * 1024;
    c.account_rate = 0;
    c.connection_rate = 0;
  });
  // Loopback buffers may grow to tens of megabytes, which would hold every answer below: this
  // client's stays small, so what it does not read backs up in the service.
  auto slow = WsClient::connect(h.port(), 64 * 1024);
  ASSERT_TRUE(slow->auth(h.key("Alice")));
  auto ports = client_ports(h.port());
  ASSERT_EQ(ports.size(), 1u);
  // Each join replays recent history: cheap to ask, costly to answer; this one reads nothing
  // until the service has let go of its end.
  const int asks = 2000;
  // Sending stops early if the service has already closed the connection.
  for (int i = 0; i < asks && !slow->closed(); ++i) {
    slow->send(svc::CHAN_JOIN, {{"channel_id", "general"}, {"since_seq", 0}});
  }
  // Polls every 50 ms, up to 300 times (15 s), until the service-side socket is gone.
  for (int i = 0; i < 300 && server_socket(h.port(), *ports.begin()); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(server_socket(h.port(), *ports.begin())) << "still open after 15 s";
  int replayed = 0;
  while (slow->next(5000ms)) ++replayed;
  EXPECT_TRUE(slow->closed());
  // Reading everything left must deliver fewer than 200000 frames (2000 × 100). Hitting that bound
  // would mean the service had kept every reply queued instead of dropping the reader.
  EXPECT_LT(replayed, asks * 100) << "every answer was delivered";
  auto other = h.client("Bob");
  other->send(svc::CHAN_LIST);
  EXPECT_TRUE(other->wait_for(svc::CHAN_LIST_RES));
}

// Counts frames with the given opcode until 1.5 s pass without any frame. Rate-limit refusals are
// added to errors, which the caller passes in.
int count_until_quiet(WsClient& c, std::uint8_t op, int& errors) {
  int n = 0;
  while (auto f = c.next(1500ms)) {
    if (f->op == op) ++n;
    if (f->op == svc::ERROR && f->body["message"] == "Too many requests; slow down") ++errors;
  }
  return n;
}

// Bob sends 40 messages against 5 per second. Between 10 and 25 may be echoed, and every other
// send must get exactly one rate-limit ERROR, so echoes plus errors is 40.
TEST(Limits, AccountRateSpansBothProtocols) {
  Harness h([](svc::Config& c) {
    c.account_rate = 5;
    c.rate_burst = 2;  // ten saved up
    c.connection_rate = 0;
  });
  auto bob = h.client("Bob");  // the AUTH frame takes no token from the account
  for (int i = 0; i < 40; ++i) {
    bob->send(svc::MSG_SEND, {{"channel_id", "general"}, {"content", "m" + std::to_string(i)}});
  }
  int errors = 0;
  int echoes = count_until_quiet(*bob, svc::MSG_RECV, errors);
  EXPECT_GE(echoes, 10);
  EXPECT_LE(echoes, 25);
  EXPECT_EQ(echoes + errors, 40);
  int refused = 0;
  for (int i = 0; i < 30; ++i) {
    // These HTTP calls draw on the same account budget as the socket above, so at least half of
    // the 30 must get 429 with a JSON error. Carol's account stays unaffected.
    auto r = api(h.port(), "GET", "/api/v1/blocked", h.key("Bob"));
    if (r.status == 429u) {
      ++refused;
      EXPECT_TRUE(r.body["error"].is_string());
    }
  }
  EXPECT_GE(refused, 15);
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/blocked", h.key("Carol")).status, 200u);
}

// The flooding connection may get at most 20 of its 30 lists answered and at least 10 refusals. A
// second connection of the same account must still be served.
TEST(Limits, ConnectionRateLeavesTheAccountsOtherConnectionsAlone) {
  Harness h([](svc::Config& c) {
    c.account_rate = 0;
    c.connection_rate = 5;
    c.rate_burst = 2;
  });
  auto flood = h.client("Bob");
  auto calm = h.client("Bob");
  for (int i = 0; i < 30; ++i) flood->send(svc::CHAN_LIST);
  int errors = 0;
  EXPECT_LE(count_until_quiet(*flood, svc::CHAN_LIST_RES, errors), 20);
  EXPECT_GE(errors, 10);
  calm->send(svc::CHAN_LIST);
  EXPECT_TRUE(calm->wait_for(svc::CHAN_LIST_RES));
}

// With a cap of 2 per hour, Bob's third creation is refused with 429, and the message must mention
// the cap. The socket path is refused the same way, naming CHAN_CREATE. Alice creates four without
// refusal.
TEST(Limits, ChannelCreationIsCappedPerHourExceptForAdmins) {
  Harness h([](svc::Config& c) { c.channels_per_hour = 2; });
  auto create = [&](const std::string& who, const std::string& name) {
    return api(h.port(), "POST", "/api/v1/channels", h.key(who), {{"name", name}}).status;
  };
  EXPECT_EQ(create("Bob", "one"), 201u);
  EXPECT_EQ(create("Bob", "two"), 201u);
  auto third = api(h.port(), "POST", "/api/v1/channels", h.key("Bob"), {{"name", "three"}});
  EXPECT_EQ(third.status, 429u);
  EXPECT_NE(third.body["error"].get<std::string>().find("2"), std::string::npos);
  auto bob = h.client("Bob");
  bob->send(svc::CHAN_CREATE, {{"name", "socket"}});
  auto err = bob->wait_for(svc::ERROR);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->body["op"], svc::CHAN_CREATE);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(create("Alice", "admin" + std::to_string(i)), 201u);
  // Moving the shared clock forward by 3601 lets Bob create again.
  h.now += 3601;
  EXPECT_EQ(create("Bob", "next hour"), 201u);
}

// Three connections from loopback reach the cap, so a fourth handshake throws.
TEST(Limits, ConnectionsPerAddressAreCapped) {
  Harness h([](svc::Config& c) { c.connections_per_address = 3; });
  std::vector<std::unique_ptr<WsClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(h.client("Carol"));
  EXPECT_ANY_THROW(WsClient::connect(h.port()));
  held.pop_back();
  // The service notices the close on its own time; a slot frees up shortly.
  bool admitted = false;
  // Up to 50 tries 50 ms apart (about 2.5 s) for the freed slot.
  for (int i = 0; i < 50 && !admitted; ++i) {
    try {
      admitted = WsClient::connect(h.port()) != nullptr;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  EXPECT_TRUE(admitted);
}

// restart() stops the service while up to 200 sends may still be in flight, then starts it on the
// same port and data folder. Any message whose echo Bob received must then be in stored history;
// sends that were never echoed may be missing.
TEST(Shutdown, ClientsAreToldGoodbyeAndConfirmedMessagesAreKept) {
  Harness h;
  auto bob = h.client("Bob");
  const int sent = 200;
  for (int i = 0; i < sent; ++i) {
    bob->send(svc::MSG_SEND, {{"channel_id", "random"}, {"content", "bye " + std::to_string(i)}});
  }
  h.restart();
  std::set<std::int64_t> confirmed;
  // Reads until 3 s pass without a frame, collecting every seq the service confirmed before it
  // closed.
  while (auto f = bob->next(3000ms)) {
    if (f->op == svc::MSG_RECV) confirmed.insert(f->body["seq"].get<std::int64_t>());
  }
  EXPECT_TRUE(bob->closed());
  // 1001 is the WebSocket close code for an endpoint going away.
  EXPECT_EQ(bob->close_code(), 1001);
  auto page = api(h.port(), "GET", "/api/v1/channels/random/messages?limit=200", h.key("Bob"));
  std::set<std::int64_t> stored;
  for (const auto& m : page.body["messages"]) stored.insert(m["seq"].get<std::int64_t>());
  for (auto seq : confirmed) EXPECT_TRUE(stored.count(seq)) << "confirmed " << seq << " lost";
}

// Sets the process umask for its lifetime and restores the previous one when destroyed.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

// Returns only the permission bits. It returns 0 when stat fails, so a missing path fails any
// comparison.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// With umask 0, created files keep whatever mode the service asks for. The data folder is two
// levels below the harness's temp folder, so it is still removed with it. Each entry in the tree
// must be 0700 if it is a directory and 0600 otherwise.
TEST(Files, PrivateWhateverTheUmask) {
  Umask open_to_all(0);
  std::filesystem::path data;
  Harness h([&](svc::Config& c) {
    c.data = c.data / "fresh" / "data";
    data = c.data;
  });
  auto up = http(h.port(), "POST", "/api/v1/upload",
                 {{"X-API-Key", h.key("Bob")}, {"Content-Type", "multipart/form-data; boundary=Q"}},
                 "--Q\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n"
                 "hello\r\n--Q--\r\n");
  ASSERT_EQ(up.status, 201u) << up.raw;
  EXPECT_EQ(mode_of(data), 0700u);
  std::set<std::string> seen;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data)) {
    auto rel = std::filesystem::relative(e.path(), data).string();
    seen.insert(rel);
    EXPECT_EQ(mode_of(e.path()), e.is_directory() ? 0700u : 0600u) << rel;
  }
  // The leading character of the returned path is dropped, so the rest must equal a path relative
  // to the data folder that the walk above recorded.
  auto stored = up.body["path"].get<std::string>().substr(1);
  for (const std::string& name :
       {std::string("uploads"), std::string("tindrel.db"), std::string("service.secret"), stored}) {
    EXPECT_TRUE(seen.count(name)) << name;
  }
}

// The service's end of the WebSocket must have TCP_NODELAY set, so small frames go out without
// waiting to be merged.
TEST(Sockets, AcceptedConnectionsSendSmallFramesWithoutDelay) {
  Harness h;
  auto c = h.client("Bob");  // a WebSocket: the socket the HTTP session accepted lives on
  auto ports = client_ports(h.port());
  ASSERT_EQ(ports.size(), 1u);
  auto fd = server_socket(h.port(), *ports.begin());
  ASSERT_TRUE(fd);
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(::getsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
  EXPECT_NE(on, 0);
}

// Each pass starts a fresh service. The gif URL must start with the configured public URL, or with
// the loopback address and port when none is set, and never with the Host header sent.
TEST(Links, NeverBuiltFromTheHostHeader) {
  for (std::string public_url : {"", "https://chat.example.org"}) {
    Harness h([&](svc::Config& c) { c.public_url = public_url; });
    auto r = http(h.port(), "GET", "/api/v1/gifs/trending?limit=1",
                  {{"X-API-Key", h.key("Bob")}, {"Host", "evil.example"}});
    ASSERT_EQ(r.status, 200u);
    auto url = r.body["results"][0]["url"].get<std::string>();
    auto expected =
        public_url.empty() ? "http://127.0.0.1:" + std::to_string(h.port()) : public_url;
    EXPECT_EQ(url.rfind(expected + "/gifs/", 0), 0u) << url;
  }
}

}  // namespace
}  // namespace tindrel::test
