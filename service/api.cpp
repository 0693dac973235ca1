/*
 * Answers every HTTP request of the local service. Router::handle splits the target into path and
 * query, answers CORS preflights, sends "/api/v1/..." to Impl::api and everything else to
 * Impl::serve, and adds CORS headers for allowed origins. api parses the JSON body, authenticates
 * by the hash of an API key, checks the account's status and lets route pick a handler by segment
 * count, leading segments and method. Handlers check access through Hub, read and write Store, and
 * answer JSON through reply and fail; serve hands out the service worker, uploads, generated GIFs
 * and the built front end.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "crypto.hpp"
#include "fields.hpp"
#include "gifs.hpp"
#include "http.hpp"

namespace tindrel::svc {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Accepted by origin_allowed whatever the configured list holds.
constexpr const char* kDesktopOrigin = "tindrel://tindrel.localhost";
// Per owner; create_bot's 409 message repeats the number as text, so both change together.
constexpr int kMaxBots = 5;

// Invalid UTF-8 in stored text is replaced rather than making dump throw.
std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpResponse reply(unsigned status, const json& body) {
  HttpResponse r;
  r.status = status;
  r.body = dump(body);
  return r;
}

HttpResponse fail(unsigned status, const std::string& message) {
  return reply(status, {{"error", message}});
}

HttpResponse fail(const Outcome& o) {
  return fail(static_cast<unsigned>(o.status), o.error);
}

HttpResponse ok() {
  return reply(200, {{"ok", true}});
}

// Empty segments are dropped and each one is percent-decoded with '+' kept, so "/a//b%20c/" gives
// ["a", "b c"]. The loop runs to i == size so the last segment is taken; j + 1 then ends it.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(percent_decode(path.substr(i, j - i), false));
    i = j + 1;
  }
  return out;
}

// Keys and values decode '+' as a space; a part without '=' gets an empty value, and emplace keeps
// the first of duplicate keys, so "q=a+b&q=c&x" gives {q: "a b", x: ""}.
std::map<std::string, std::string> parse_query(std::string_view q) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  while (i < q.size()) {
    auto j = q.find('&', i);
    if (j == std::string_view::npos) j = q.size();
    auto part = q.substr(i, j - i);
    auto eq = part.find('=');
    auto key = percent_decode(part.substr(0, eq), true);
    auto value =
        eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1), true);
    out.emplace(std::move(key), std::move(value));
    i = j + 1;
  }
  return out;
}

// At most six digits are read, so v stays below a million and cannot overflow; a missing, empty,
// longer or non-digit value gives the fallback, and 0 becomes 1, so limit=500 with max 200 gives
// 200.
int clamp_limit(const std::map<std::string, std::string>& q, int fallback, int max) {
  auto it = q.find("limit");
  if (it == q.end() || it->second.empty() || it->second.size() > 6) return fallback;
  int v = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
  }
  return std::clamp(v, 1, max);
}

// Takes the extension without its dot, matched exactly as given; unknown or empty extensions get
// application/octet-stream.
std::string content_type_for(const std::string& ext) {
  static const std::map<std::string, std::string> types = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain; charset=utf-8"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"wasm", "application/wasm"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Uploads keep one of these extensions (lower-cased) so they are served with a sensible type;
// anything else is stored as opaque bytes.
std::string upload_extension(const std::string& filename, const std::string& type) {
  static const std::vector<std::string> allowed = {
      "png", "jpg", "jpeg", "gif", "webp", "mp3", "ogg", "wav", "mp4", "webm", "pdf", "txt", "zip"};
  // The filename's own extension wins when it is allowed, in any case; otherwise the first allowed
  // extension whose type starts with the client's type is used, so "photo" sent as "image/png" is
  // stored as ".png".
  auto dot = filename.rfind('.');
  if (dot != std::string::npos) {
    auto ext = filename.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(allowed.begin(), allowed.end(), ext) != allowed.end()) return ext;
  }
  for (const auto& ext : allowed) {
    if (!type.empty() && content_type_for(ext).rfind(type, 0) == 0) return ext;
  }
  return "bin";
}

// Only a Host header of at most 255 letters, digits and ". - : [ ]" is put into URLs; base_url
// falls back to the configured host and port otherwise.
bool safe_host(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  });
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Served at /sw.js with no-cache by serve; the page listens for the "notification-click" message
// it posts.
const char* const kServiceWorker =
    R"js(// Service worker of the local service: shows pushes, and tells the page which channel a
// clicked notification belongs to.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('push', (event) => {
  let data = {};
  try {
    data = event.data ? event.data.json() : {};
  } catch {
    data = { body: event.data ? event.data.text() : '' };
  }
  event.waitUntil(
    self.registration.showNotification(data.title || 'tindrel', {
      body: data.body || '',
      data: { channel_id: data.channel_id },
    }),
  );
});
self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  const channel_id = event.notification.data ? event.notification.data.channel_id : undefined;
  event.waitUntil(
    self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((list) => {
      for (const client of list) {
        client.postMessage({ type: 'notification-click', channel_id });
        if ('focus' in client) return client.focus();
      }
      return self.clients.openWindow('/');
    }),
  );
});
)js";

struct Part {
  std::string name;
  std::string filename;
  std::string type;
  // Points into the request body and is valid only as long as that body.
  std::string_view data;
};

// A match counts only at the start or after ' ' or ';', so asking for "name" skips the "name="
// inside "filename=". A quoted value runs to the next quote with no escapes; an unquoted one runs
// to ';' and is trimmed. A missing parameter gives an empty string.
std::string header_param(std::string_view header, std::string_view param) {
  std::string key = std::string(param) + "=";
  auto pos = header.find(key);
  while (pos != std::string_view::npos && pos > 0 && header[pos - 1] != ' ' &&
         header[pos - 1] != ';') {
    pos = header.find(key, pos + 1);
  }
  if (pos == std::string_view::npos) return {};
  auto v = header.substr(pos + key.size());
  if (!v.empty() && v[0] == '"') {
    auto end = v.find('"', 1);
    return std::string(v.substr(1, end == std::string_view::npos ? v.size() - 1 : end - 1));
  }
  auto end = v.find(';');
  return trim(std::string(v.substr(0, end)));
}

// Returns true only on reaching the closing delimiter "--boundary--"; a missing CRLF, blank line
// or next delimiter makes it false. Every part is appended, named or not, with data running up to
// the CRLF before the next delimiter.
bool parse_multipart(const std::string& content_type, std::string_view body,
                     std::vector<Part>& parts) {
  auto boundary = header_param(content_type, "boundary");
  if (boundary.empty() || boundary.size() > 200) return false;
  std::string delim = "--" + boundary;
  auto pos = body.find(delim);
  if (pos == std::string_view::npos) return false;
  while (true) {
    pos += delim.size();
    if (body.substr(pos, 2) == "--") return true;
    if (body.substr(pos, 2) != "\r\n") return false;
    pos += 2;
    auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return false;
    auto head = body.substr(pos, head_end - pos);
    // The CRLF before a delimiter belongs to the delimiter, not to the part's data.
    auto next = body.find("\r\n" + delim, head_end + 4);
    if (next == std::string_view::npos) return false;
    Part p;
    p.data = body.substr(head_end + 4, next - head_end - 4);
    std::size_t i = 0;
    while (i < head.size()) {
      auto j = head.find("\r\n", i);
      if (j == std::string_view::npos) j = head.size();
      std::string line(head.substr(i, j - i));
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto value = trim(line.substr(colon + 1));
        if (name == "content-disposition") {
          p.name = header_param(value, "name");
          p.filename = header_param(value, "filename");
        } else if (name == "content-type") {
          p.type = value;
        }
      }
      // Skips the CRLF; the last header line has none, and i then passes the end.
      i = j + 2;
    }
    parts.push_back(p);
    // Leaves pos on the dashes of the next delimiter, which the top of the loop steps over.
    pos = next + 2;
  }
}

}  // namespace

// An escape needs two hex digits after '%' ("%41" gives "A"); an incomplete or non-hex one such as
// "%zz" is kept literally.
std::string percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else if (s[i] == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Holds references to the service's parts, which must outlive the Router; uploads lives under the
// data directory.
struct Router::Impl {
  const Config& config;
  Store& store;
  Hub& hub;
  Accounts& accounts;
  fs::path uploads;

  struct Ctx {
    const HttpRequest& req;
    // Example: "/api/v1/channels/c1/messages" gives ["channels", "c1", "messages"].
    std::vector<std::string> seg;  // after /api/v1
    std::map<std::string, std::string> query;
    User user;
    json body;
  };

  // The scheme is always http; only the host part varies.
  std::string base_url(const HttpRequest& req) const {
    auto host = req.header("host");
    if (!safe_host(host)) host = config.host + ":" + std::to_string(config.port);
    return "http://" + host;
  }

  // X-API-Key is read first; an Authorization bearer token is used only when bearer_ok. Keys over
  // 256 characters are refused before hashing, and the lookup uses the same SHA-256 hex hash that
  // Accounts stores.
  std::optional<User> authenticate(const HttpRequest& req, bool bearer_ok) {
    auto key = req.header("x-api-key");
    if (key.empty() && bearer_ok) {
      auto auth = req.header("authorization");
      if (auth.rfind("Bearer ", 0) == 0) key = trim(auth.substr(7));
    }
    if (key.empty() || key.size() > 256) return std::nullopt;
    return store.user_by_key_hash(sha256_hex(key));
  }

  HttpResponse api(const HttpRequest& req, std::string_view path, std::string_view query) {
    Ctx c{req, split_path(path), parse_query(query), {}, json::object()};
    const auto& m = req.method;
    const auto& s = c.seg;
    // Multipart bodies are left to upload; parsing without exceptions turns bad JSON into a 400
    // before authentication.
    if (!req.body.empty() && req.header("content-type").rfind("multipart/", 0) != 0) {
      c.body = json::parse(req.body, nullptr, false);
      if (c.body.is_discarded()) return fail(400, "Body is not valid JSON");
    }
    // The Telegram login is the only route open without a key, since it is how a key is obtained.
    if (s.size() == 2 && s[0] == "auth" && s[1] == "telegram") {
      return m == "POST" ? telegram(c) : fail(405, "Method not allowed");
    }
    // Only GET /channels accepts a bearer token.
    bool bearer_ok = s.size() == 1 && s[0] == "channels" && m == "GET";
    auto user = authenticate(req, bearer_ok);
    if (!user) return fail(401, "Invalid or missing API key");
    if (user->status == "pending") return fail(403, "Account pending approval");
    if (user->status != "active") return fail(403, "Account is not active");
    c.user = *user;
    // Checked after authentication, so a well-formed non-object body from an unknown caller still
    // gets 401 first.
    if (!c.body.is_object() && !req.body.empty() &&
        req.header("content-type").rfind("multipart/", 0) != 0) {
      return fail(400, "Body must be a JSON object");
    }
    return route(c);
  }

  HttpResponse route(Ctx& c) {
    const auto& m = c.req.method;
    const auto& s = c.seg;
    auto n = s.size();
    // n must equal len and only the given leading segments are compared, so is(3, {"channels"})
    // matches "channels/c1/messages" and later segments are checked by the caller.
    auto is = [&](std::size_t len, std::initializer_list<const char*> head) {
      if (n != len) return false;
      std::size_t i = 0;
      for (auto h : head) {
        if (s[i++] != h) return false;
      }
      return true;
    };
    if (is(2, {"admin", "pending"}) && m == "GET") return admin_pending(c);
    if (is(2, {"admin", "approve"}) && m == "POST") return admin_decide(c, true);
    if (is(2, {"admin", "reject"}) && m == "POST") return admin_decide(c, false);
    if (is(1, {"users"}) && m == "GET") return users(c);
    if (is(1, {"me"}) && m == "GET") return me(c);
    if (is(1, {"channels"}) && m == "GET") return channels(c);
    if (is(1, {"channels"}) && m == "POST") return create_channel(c);
    if (is(2, {"channels"}) && m == "PATCH") return patch_channel(c);
    if (is(3, {"channels"}) && s[2] == "messages" && m == "GET") return history(c);
    if (is(4, {"channels"}) && s[2] == "messages" && m == "DELETE") return delete_message(c);
    if (is(1, {"dm"}) && m == "POST") return dm(c);
    if (is(2, {"members"}) && m == "GET") return members(c);
    if (is(2, {"members"}) && m == "POST") return add_member(c);
    if (is(2, {"members"}) && m == "DELETE") return remove_member(c);
    if (is(1, {"block"}) && m == "POST") return block(c);
    if (is(1, {"blocked"}) && m == "GET")
      return reply(200, {{"blocked", store.blocked(c.user.id)}});
    if (is(3, {"threads"}) && m == "GET") return thread(c);
    if (is(1, {"search"}) && m == "GET") return search(c);
    if (is(2, {"pins"}) && m == "GET") return pins(c);
    if (is(2, {"pins"}) && m == "POST") return pin(c, true);
    if (is(2, {"pins"}) && m == "DELETE") return pin(c, false);
    if (is(1, {"scheduled"}) && m == "POST") return schedule(c);
    if (is(1, {"upload"}) && m == "POST") return upload(c);
    if (is(2, {"gifs"}) && m == "GET") return gifs(c);
    if (is(1, {"bots"}) && m == "GET") return bots(c);
    if (is(1, {"bots"}) && m == "POST") return create_bot(c);
    if (is(2, {"bots"}) && m == "DELETE") return delete_bot(c);
    if (is(2, {"push", "vapid-key"}) && m == "GET") return vapid(c);
    if (is(2, {"push", "subscribe"}) && m == "POST") return push_subscribe(c);
    if (is(2, {"push", "unsubscribe"}) && m == "POST") return push_unsubscribe(c);
    return fail(404, "Not found");
  }

  // --- session and administration ---

  json user_record(const User& u) {
    // The full view, including status and online state from hub; avatar and Telegram username
    // appear only when set.
    json r = {{"id", u.id},
              {"name", u.name},
              {"type", u.type},
              {"role", u.role},
              {"status", u.status},
              {"created_at", u.created_at},
              {"last_seen", u.last_seen},
              {"online", hub.online(u.id)}};
    if (!u.avatar.empty()) r["avatar"] = u.avatar;
    if (!u.telegram_username.empty()) r["telegram_username"] = u.telegram_username;
    return r;
  }

  // What an admin sees of a pending registration.
  json registration_record(const User& u) {
    json r = {{"id", u.id}, {"name", u.name}, {"created_at", u.created_at}};
    if (!u.photo_url.empty()) r["photo_url"] = u.photo_url;
    if (!u.telegram_username.empty()) r["telegram_username"] = u.telegram_username;
    return r;
  }

  HttpResponse telegram(Ctx& c) {
    if (config.telegram_bot_token.empty()) {
      return fail(503, "Telegram login is not configured on this service");
    }
    const json& b = c.body;
    if (!b.is_object()) return fail(400, "Body must be a JSON object");
    auto hash = text_field(b, "hash");
    auto tg_id = int_field(b, "id");
    auto auth_date = int_field(b, "auth_date");
    // The Telegram id must be a positive integer and auth_date present.
    if (hash.empty() || !tg_id || *tg_id <= 0 || !auth_date) {
      return fail(400, "Missing Telegram login fields");
    }
    // The widget signs "key=value" lines of every other field, sorted by key.
    std::vector<std::string> lines;
    // Nulls are skipped, strings used as they are, integers and booleans dumped ("5", "true");
    // floats, arrays and objects are refused.
    for (const auto& [key, value] : b.items()) {
      if (key == "hash" || value.is_null()) continue;
      std::string text;
      if (value.is_string()) {
        text = value.get<std::string>();
      } else if (value.is_number_integer() || value.is_number_unsigned() || value.is_boolean()) {
        text = value.dump();
      } else {
        return fail(400, "Unexpected Telegram login field");
      }
      lines.push_back(key + "=" + text);
    }
    std::sort(lines.begin(), lines.end());
    std::string check;
    // Example: {id: 5, first_name: "A", auth_date: 100} gives "auth_date=100\nfirst_name=A\nid=5",
    // signed with the SHA-256 of the bot token as the HMAC key.
    for (const auto& l : lines) check += (check.empty() ? "" : "\n") + l;
    auto expected = to_hex(hmac_sha256(sha256(config.telegram_bot_token), check));
    // The given hash is lower-cased before the comparison with equal_secret.
    std::string given = hash;
    std::transform(given.begin(), given.end(), given.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (!equal_secret(expected, given)) return fail(401, "Telegram data is not authentic");
    auto now = config.clock();
    // Logins older than telegram_max_age seconds are refused, and a clock up to 300 seconds ahead
    // is tolerated.
    if (now - *auth_date > config.telegram_max_age) return fail(401, "Telegram login has expired");
    if (*auth_date - now > 300) return fail(401, "Telegram login is dated in the future");

    auto first = text_field(b, "first_name");
    auto last = text_field(b, "last_name");
    auto username = text_field(b, "username");
    auto name = trim(first + (last.empty() ? "" : " " + last));
    // Example: first "Ann", no last name gives "Ann"; with neither, the username, else "Telegram
    // user".
    if (name.empty()) name = username.empty() ? "Telegram user" : username;
    if (!valid_text(name) || name.size() > 128) return fail(400, "Invalid name");
    auto photo = text_field(b, "photo_url");
    if (photo.rfind("https://", 0) != 0 || photo.size() > 512) photo.clear();

    auto u = store.user_by_telegram(*tg_id);
    if (!u) {
      // The very first account of a service has nobody to approve it: it becomes the admin.
      bool first_account = !store.any_user();
      User nu;
      nu.name = name;
      nu.role = first_account ? "admin" : "user";
      // Only later accounts wait for approval, and only when the service requires it.
      nu.status = config.require_approval && !first_account ? "pending" : "active";
      nu.telegram_id = *tg_id;
      nu.telegram_username = username;
      nu.photo_url = photo;
      nu.avatar = photo;
      nu = accounts.create_person(nu);
      u = nu;
    } else {
      // An existing account's profile is refreshed from every login.
      u->name = name;
      u->telegram_username = username;
      u->photo_url = photo;
      u->avatar = photo;
      store.update_user_profile(*u);
    }
    json answer = {{"id", u->id},
                   {"user_id", u->id},
                   {"name", u->name},
                   {"role", u->role},
                   {"status", u->status}};
    if (!u->telegram_username.empty()) answer["telegram_username"] = u->telegram_username;
    if (!u->photo_url.empty()) answer["photo_url"] = u->photo_url;
    // A pending account gets no key.
    if (u->status == "pending") {
      answer["pending"] = true;
      return reply(200, answer);
    }
    if (u->status != "active") return fail(403, "Registration was rejected");
    answer["pending"] = false;
    // Each successful login issues a fresh key; earlier keys are not removed here.
    answer["api_key"] = accounts.issue_key(u->id);
    return reply(200, answer);
  }

  HttpResponse admin_pending(Ctx& c) {
    if (c.user.role != "admin") return fail(403, "Admins only");
    json list = json::array();
    for (const auto& u : store.pending_users()) list.push_back(registration_record(u));
    return reply(200, {{"pending", list}});
  }

  // Only pending registrations can be decided; a rejection also drops the user's keys and closes
  // their connections, and the reply reads the user back to show the new status.
  HttpResponse admin_decide(Ctx& c, bool approve) {
    if (c.user.role != "admin") return fail(403, "Admins only");
    auto id = id_field(c.body, "user_id");
    auto u = store.user(id);
    if (!u || u->status != "pending") return fail(404, "No such pending registration");
    store.set_user_status(id, approve ? "active" : "rejected");
    if (!approve) {
      store.remove_keys_of(id);
      hub.disconnect_user(id);
    }
    return reply(200, {{"ok", true}, {"user", user_record(*store.user(id))}});
  }

  HttpResponse users(Ctx& c) {
    auto it = c.query.find("q");
    json list = json::array();
    // Without q the whole directory (up to 1000) is listed for admins only; with q, short records
    // of up to 20 matches, or none when q trims to empty or exceeds 100 characters.
    if (it == c.query.end()) {
      // The full directory belongs to the admin view.
      if (c.user.role != "admin") return fail(403, "Admins only");
      for (const auto& u : store.users("", 1000)) list.push_back(user_record(u));
      return reply(200, {{"users", list}});
    }
    auto q = trim(it->second);
    if (q.empty() || q.size() > 100) return reply(200, {{"users", list}});
    for (const auto& u : store.users(q, 20)) {
      json r = {{"id", u.id}, {"name", u.name}, {"type", u.type}};
      if (!u.avatar.empty()) r["avatar"] = u.avatar;
      list.push_back(r);
    }
    return reply(200, {{"users", list}});
  }

  HttpResponse me(Ctx& c) { return reply(200, user_record(c.user)); }

  // --- channels, members, blocking ---

  HttpResponse channels(Ctx& c) {
    json list = json::array();
    for (const auto& ch : store.channels_for(c.user.id)) {
      list.push_back(hub.channel_record(ch, true, c.user.id));
    }
    return reply(200, list);
  }

  HttpResponse create_channel(Ctx& c) {
    auto type = text_field(c.body, "type");
    Channel ch;
    // Type defaults to public; hub validates the name and type and reports failure through the
    // Outcome.
    auto r = hub.create_channel(c.user, text_field(c.body, "name"), type.empty() ? "public" : type,
                                text_field(c.body, "description"), &ch);
    if (!r) return fail(r);
    return reply(201, {{"channel", hub.channel_record(ch, true, c.user.id)}});
  }

  HttpResponse patch_channel(Ctx& c) {
    Channel ch;
    // The channel must be readable and the caller a member.
    if (auto r = hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
    if (!store.is_member(ch.id, c.user.id)) return fail(403, "Not a member of this channel");
    if (ch.type == "dm") return fail(400, "Direct messages cannot be renamed");
    bool changed = false;
    // A key present in the body means change it; a description may become empty, a name must be 1
    // to 80 characters.
    if (c.body.contains("name")) {
      auto name = trim(text_field(c.body, "name"));
      if (name.empty() || name.size() > 80 || !valid_text(name)) return fail(400, "Invalid name");
      ch.name = name;
      changed = true;
    }
    if (c.body.contains("description")) {
      auto d = trim(text_field(c.body, "description"));
      if (d.size() > 500 || !valid_text(d)) return fail(400, "Invalid description");
      ch.description = d;
      changed = true;
    }
    if (!changed) return fail(400, "Nothing to change");
    store.update_channel(ch);
    hub.channel_changed(ch.id);
    return reply(200, {{"channel", hub.channel_record(ch, false, c.user.id)}});
  }

  HttpResponse dm(Ctx& c) {
    auto target = trim(id_field(c.body, "user_id"));
    if (target.empty()) return fail(400, "user_id is required");
    if (target == c.user.id) return fail(400, "You cannot message yourself");
    auto other = store.user(target);
    if (!other || other->status != "active") return fail(404, "User not found");
    // An existing DM between the two is reused; a new one is inserted with both members in one
    // transaction, then announced.
    auto ch = store.dm_between(c.user.id, other->id);
    if (!ch) {
      Channel nc{"dm_" + random_hex(6), "dm", "dm", "", c.user.id, config.clock()};
      store.transaction([&] {
        store.insert_channel(nc);
        store.add_member(nc.id, c.user.id, "member", nc.created_at);
        store.add_member(nc.id, other->id, "member", nc.created_at);
      });
      hub.channel_changed(nc.id);
      ch = nc;
    }
    return reply(200, {{"id", ch->id},
                       {"other_user", other->name},
                       {"other_user_id", other->id},
                       {"channel", hub.channel_record(*ch, true, c.user.id)}});
  }

  HttpResponse members(Ctx& c) {
    if (auto r = hub.readable(c.user, c.seg[1]); !r) return fail(r);
    json list = json::array();
    for (const auto& m : store.members(c.seg[1])) list.push_back(hub.member_record(m, true));
    return reply(200, {{"members", list}});
  }

  HttpResponse add_member(Ctx& c) {
    Channel ch;
    if (auto r = hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
    // Only members add others; adding an existing member gives 409.
    if (!store.is_member(ch.id, c.user.id)) return fail(403, "Not a member of this channel");
    if (ch.type == "dm") return fail(400, "Direct messages have fixed members");
    auto target = store.user(trim(id_field(c.body, "user_id")));
    if (!target || target->status != "active") return fail(404, "User not found");
    if (store.is_member(ch.id, target->id)) return fail(409, "Already a member");
    store.add_member(ch.id, target->id, "member", config.clock());
    hub.channel_changed(ch.id);
    return ok();
  }

  HttpResponse remove_member(Ctx& c) {
    Channel ch;
    if (auto r = hub.readable(c.user, c.seg[1], &ch); !r) return fail(r);
    auto target = trim(id_field(c.body, "user_id"));
    if (target.empty()) return fail(400, "user_id is required");
    if (!store.is_member(ch.id, target)) return fail(404, "Not a member of this channel");
    // Anyone may leave, a DM included; removing someone else needs the channel's owner role or an
    // admin, and never works on a DM.
    if (target != c.user.id) {
      bool owner = false;
      for (const auto& m : store.members(ch.id)) {
        owner = owner || (m.user.id == c.user.id && m.role == "owner");
      }
      if (!owner && c.user.role != "admin") {
        return fail(403, "Only the channel owner can remove members");
      }
      if (ch.type == "dm") return fail(400, "Direct messages have fixed members");
    }
    store.remove_member(ch.id, target);
    // The removed user is passed along with the channel.
    hub.channel_changed(ch.id, target);
    return ok();
  }

  HttpResponse block(Ctx& c) {
    auto target = trim(id_field(c.body, "target_id"));
    auto action = text_field(c.body, "action");
    if (target.empty()) return fail(400, "target_id is required");
    if (target == c.user.id) return fail(400, "You cannot block yourself");
    // Blocking needs an existing user; unblocking does not check.
    if (action == "block") {
      if (!store.user(target)) return fail(404, "User not found");
      store.block(c.user.id, target);
    } else if (action == "unblock") {
      store.unblock(c.user.id, target);
    } else {
      return fail(400, "action must be block or unblock");
    }
    return reply(200, {{"ok", true}, {"blocked", store.blocked(c.user.id)}});
  }

  // --- messages ---

  static std::string cursor_for(std::int64_t seq) { return "s" + std::to_string(seq); }

  // At most 18 digits after "s", so the value fits int64; zero and anything else is refused, so
  // "s120" gives 120.
  static std::optional<std::int64_t> parse_cursor(const std::string& cur) {
    if (cur.size() < 2 || cur.size() > 19 || cur[0] != 's') return std::nullopt;
    std::int64_t v = 0;
    for (std::size_t i = 1; i < cur.size(); ++i) {
      if (cur[i] < '0' || cur[i] > '9') return std::nullopt;
      v = v * 10 + (cur[i] - '0');
    }
    return v > 0 ? std::optional(v) : std::nullopt;
  }

  HttpResponse history(Ctx& c) {
    auto channel_id = c.seg[1];
    if (auto r = hub.readable(c.user, channel_id); !r) return fail(r);
    auto limit = clamp_limit(c.query, 50, 200);
    // Only older pages exist; an absent cursor means start from the newest.
    auto dir = c.query.count("direction") ? c.query["direction"] : "older";
    if (dir != "older") return fail(400, "Only direction=older is supported");
    std::int64_t before = 0;
    if (auto it = c.query.find("cursor"); it != c.query.end() && !it->second.empty()) {
      auto v = parse_cursor(it->second);
      if (!v) return fail(400, "Invalid cursor");
      before = *v;
    }
    // One row past the limit is fetched to learn whether more exist. The page arrives newest
    // first: the extra oldest row is dropped, the rest reversed, and next_cursor is the oldest
    // shown seq. Example: limit 50 and 51 rows give 50 messages and has_more true.
    auto page = store.messages_before(channel_id, before, limit + 1);
    bool more = static_cast<int>(page.size()) > limit;
    if (more) page.pop_back();
    std::reverse(page.begin(), page.end());
    json list = json::array();
    for (const auto& m : page) list.push_back(hub.message_record(m));
    json r = {{"messages", list}, {"has_more", more}};
    // An empty string, not null, when no older page exists.
    r["next_cursor"] = more && !page.empty() ? cursor_for(page.front().seq) : "";
    return reply(200, r);
  }

  // Wraps the text in a one-field object so path and query seqs follow the same int_field rules as
  // body fields.
  static std::optional<std::int64_t> seq_of(const std::string& s) {
    json j = {{"v", s}};
    return int_field(j, "v");
  }

  HttpResponse delete_message(Ctx& c) {
    auto seq = seq_of(c.seg[3]);
    if (!seq) return fail(400, "Invalid seq");
    // hub decides who may delete and reports failure through the Outcome.
    auto r = hub.delete_message(c.user, c.seg[1], *seq);
    return r ? ok() : fail(r);
  }

  HttpResponse thread(Ctx& c) {
    auto seq = seq_of(c.seg[2]);
    if (!seq) return fail(400, "Invalid seq");
    if (auto r = hub.readable(c.user, c.seg[1]); !r) return fail(r);
    auto parent = store.message(c.seg[1], *seq);
    if (!parent) return fail(404, "Message not found");
    json replies = json::array();
    // At most 500 replies are returned.
    for (const auto& m : store.replies(c.seg[1], *seq, 500)) {
      replies.push_back(hub.message_record(m));
    }
    return reply(200, {{"parent", hub.message_record(*parent)}, {"replies", replies}});
  }

  HttpResponse search(Ctx& c) {
    auto q = trim(c.query.count("q") ? c.query["q"] : "");
    auto channel_id = c.query.count("channel_id") ? c.query["channel_id"] : "";
    // channel_id is required; an empty or over-200-character q returns an empty list, not an
    // error.
    if (channel_id.empty()) return fail(400, "channel_id is required");
    if (auto r = hub.readable(c.user, channel_id); !r) return fail(r);
    json list = json::array();
    if (!q.empty() && q.size() <= 200) {
      for (const auto& m : store.search(channel_id, q, clamp_limit(c.query, 50, 100))) {
        list.push_back(hub.message_record(m));
      }
    }
    return reply(200, {{"messages", list}});
  }

  HttpResponse pins(Ctx& c) {
    if (auto r = hub.readable(c.user, c.seg[1]); !r) return fail(r);
    json list = json::array();
    for (const auto& m : store.pins(c.seg[1])) list.push_back(hub.message_record(m));
    return reply(200, {{"pins", list}});
  }

  HttpResponse pin(Ctx& c, bool add) {
    if (auto r = hub.writable(c.user, c.seg[1]); !r) return fail(r);
    // Adding reads seq from the body, removing from the query; both need write access, and
    // removing an unpinned message still succeeds.
    auto seq = add ? int_field(c.body, "seq") : seq_of(c.query.count("seq") ? c.query["seq"] : "");
    if (!seq) return fail(400, "seq is required");
    if (add) {
      if (!store.message(c.seg[1], *seq)) return fail(404, "Message not found");
      store.pin(c.seg[1], *seq, c.user.id, config.clock());
    } else {
      store.unpin(c.seg[1], *seq);
    }
    return ok();
  }

  HttpResponse schedule(Ctx& c) {
    auto channel_id = id_field(c.body, "channel_id");
    auto content = trim(text_field(c.body, "content"));
    auto send_at = int_field(c.body, "send_at");
    // Content and time are validated before access, with 60 seconds of grace in the past and at
    // most 366 days ahead.
    if (content.empty()) return fail(400, "content is required");
    if (content.size() > 16 * 1024 || !valid_text(content)) return fail(400, "Invalid content");
    if (!send_at) return fail(400, "send_at is required");
    auto now = config.clock();
    if (*send_at < now - 60) return fail(400, "send_at is in the past");
    if (*send_at > now + 366LL * 86400) return fail(400, "send_at is too far ahead");
    if (auto r = hub.writable(c.user, channel_id); !r) return fail(r);
    auto id = store.schedule(Scheduled{0, channel_id, c.user.id, content, *send_at});
    return reply(201, {{"ok", true}, {"id", id}, {"send_at", *send_at}});
  }

  // --- files, GIFs, bots, push ---

  HttpResponse upload(Ctx& c) {
    auto type = c.req.header("content-type");
    if (type.rfind("multipart/form-data", 0) != 0) return fail(400, "Expected a multipart form");
    std::vector<Part> parts;
    if (!parse_multipart(type, c.req.body, parts)) return fail(400, "Malformed multipart body");
    for (const auto& p : parts) {
      // The first part named "file" is stored and answered; later parts are not read.
      if (p.name != "file") continue;
      if (p.data.empty()) return fail(400, "The file is empty");
      if (p.data.size() > config.upload_limit) return fail(413, "File too large");
      // The stored name is ours alone; the client's name only hints at the extension.
      auto name = random_hex(16) + "." + upload_extension(p.filename, p.type);
      std::error_code ec;
      // A failure to create the directory shows up as the failed write below.
      fs::create_directories(uploads, ec);
      std::ofstream out(uploads / name, std::ios::binary | std::ios::trunc);
      out.write(p.data.data(), static_cast<std::streamsize>(p.data.size()));
      if (!out) return fail(500, "Could not store the file");
      auto path = "/uploads/" + name;
      json r = {{"url", base_url(c.req) + path},
                {"path", path},
                {"size", p.data.size()},
                {"type", content_type_for(name.substr(name.rfind('.') + 1))}};
      // The client's filename is echoed only when it is valid text of at most 255 bytes.
      if (valid_text(p.filename) && p.filename.size() <= 255) r["name"] = p.filename;
      return reply(201, r);
    }
    return fail(400, "No part named file");
  }

  HttpResponse gifs(Ctx& c) {
    const auto& kind = c.seg[1];
    if (kind != "search" && kind != "trending") return fail(404, "Not found");
    auto limit = clamp_limit(c.query, 20, 50);
    std::string q = c.query.count("q") ? trim(c.query["q"]) : "";
    std::transform(q.begin(), q.end(), q.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    json list = json::array();
    for (const auto& g : gif_catalogue()) {
      if (static_cast<int>(list.size()) >= limit) break;
      // Search needs a non-empty q, matched in lower case against the title or the id; trending is
      // the first entries of the catalogue in order.
      if (kind == "search") {
        auto title = g.title;
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (q.empty() ||
            (title.find(q) == std::string::npos && g.id.find(q) == std::string::npos)) {
          continue;
        }
      }
      auto url = base_url(c.req) + "/gifs/" + g.id + ".gif";
      list.push_back({{"id", g.id}, {"url", url}, {"preview", url}, {"title", g.title}});
    }
    return reply(200, {{"results", list}});
  }

  HttpResponse bots(Ctx& c) {
    json list = json::array();
    // Keys are rebuilt from the bot id with bot_key, not read from the store.
    for (const auto& b : store.bots_of(c.user.id)) {
      list.push_back({{"id", b.id},
                      {"name", b.name},
                      {"api_key", accounts.bot_key(b.id)},
                      {"created_at", b.created_at}});
    }
    auto count = list.size();
    return reply(200, {{"bots", list}, {"count", count}, {"max", kMaxBots}});
  }

  HttpResponse create_bot(Ctx& c) {
    if (c.user.type == "bot") return fail(403, "Bots cannot own bots");
    auto name = trim(text_field(c.body, "name"));
    if (name.empty()) return fail(400, "Bot name is required");
    if (name.size() > 64 || !valid_text(name)) return fail(400, "Invalid bot name");
    // The count is read before creating, so a sixth bot gets 409.
    if (store.bots_of(c.user.id).size() >= static_cast<std::size_t>(kMaxBots)) {
      return fail(409, "Bot limit reached (5)");
    }
    auto b = accounts.create_bot(c.user.id, name);
    return reply(201, {{"id", b.id}, {"name", b.name}, {"api_key", accounts.bot_key(b.id)}});
  }

  HttpResponse delete_bot(Ctx& c) {
    auto b = store.user(c.seg[1]);
    // Missing, not a bot and not owned by the caller all give the same 404.
    if (!b || b->type != "bot" || b->owner_id != c.user.id) return fail(404, "Bot not found");
    hub.disconnect_user(b->id);
    store.delete_user(b->id);
    return ok();
  }

  HttpResponse vapid(Ctx&) {
    // Push is offered only once a vapid_public setting exists.
    auto key = store.setting("vapid_public");
    if (!key) return fail(503, "Push is not available");
    return reply(200, {{"public_key", *key}});
  }

  HttpResponse push_subscribe(Ctx& c) {
    auto endpoint = text_field(c.body, "endpoint");
    if (endpoint.rfind("https://", 0) != 0 || endpoint.size() > 2048) {
      return fail(400, "A subscription needs an https endpoint");
    }
    const json* keys =
        c.body.contains("keys") && c.body["keys"].is_object() ? &c.body["keys"] : nullptr;
    PushSubscription s{endpoint, keys ? text_field(*keys, "p256dh") : "",
                       keys ? text_field(*keys, "auth") : ""};
    // Both keys must be non-empty and at most 256 characters.
    if (s.p256dh.empty() || s.auth.empty() || s.p256dh.size() > 256 || s.auth.size() > 256) {
      return fail(400, "A subscription needs keys.p256dh and keys.auth");
    }
    store.add_push(c.user.id, s, config.clock());
    return reply(201, {{"ok", true}});
  }

  HttpResponse push_unsubscribe(Ctx& c) {
    auto endpoint = text_field(c.body, "endpoint");
    if (endpoint.empty()) return fail(400, "endpoint is required");
    store.remove_push(c.user.id, endpoint);
    return ok();
  }

  // --- files outside the API ---

  HttpResponse file(const fs::path& root, const std::string& rel) {
    // NUL and backslashes are refused, then "." and ".." segments, before touching the file
    // system.
    if (rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) {
      return fail(404, "Not found");
    }
    for (const auto& seg : split_path(rel)) {
      if (seg == ".." || seg == "." || seg.find('/') != std::string::npos)
        return fail(404, "Not found");
    }
    std::error_code ec;
    auto p = fs::weakly_canonical(root / fs::path(rel).relative_path(), ec);
    auto base = fs::weakly_canonical(root, ec);
    // The canonical path must begin with every component of the canonical root, so anything
    // resolving outside root, or not a regular file, gives 404.
    auto [a, b] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
    if (ec || a != base.end() || !fs::is_regular_file(p, ec)) return fail(404, "Not found");
    HttpResponse r;
    r.body = read_file(p);
    auto ext = p.extension().string();
    // A file without an extension gets application/octet-stream.
    r.content_type = content_type_for(ext.empty() ? "" : ext.substr(1));
    return r;
  }

  HttpResponse serve(const HttpRequest& req, std::string_view path) {
    if (req.method != "GET" && req.method != "HEAD") return fail(405, "Method not allowed");
    if (path == "/sw.js") {
      HttpResponse r;
      r.content_type = "text/javascript; charset=utf-8";
      r.body = kServiceWorker;
      r.headers.push_back({"Cache-Control", "no-cache"});
      return r;
    }
    auto decoded = percent_decode(path, false);
    if (decoded.rfind("/uploads/", 0) == 0) {
      auto name = decoded.substr(9);
      // Upload names are at most 64 letters, digits and dots without "..".
      bool plain = !name.empty() && name.size() <= 64 &&
                   std::all_of(name.begin(), name.end(),
                               [](unsigned char ch) { return std::isalnum(ch) || ch == '.'; }) &&
                   name.find("..") == std::string::npos;
      if (!plain) return fail(404, "Not found");
      auto r = file(uploads, name);
      r.headers.push_back({"X-Content-Type-Options", "nosniff"});
      // Uploaded bytes are never sniffed into another type and render sandboxed; stored names are
      // random, so they are cached as immutable.
      r.headers.push_back({"Content-Security-Policy", "sandbox"});
      r.headers.push_back({"Cache-Control", "public, max-age=31536000, immutable"});
      return r;
    }
    // At least one character must lie between "/gifs/" (6) and ".gif" (4), so "/gifs/cat.gif"
    // renders "cat".
    if (decoded.rfind("/gifs/", 0) == 0 && decoded.size() > 10 &&
        decoded.substr(decoded.size() - 4) == ".gif") {
      auto body = render_gif(decoded.substr(6, decoded.size() - 10));
      if (body.empty()) return fail(404, "Not found");
      HttpResponse r;
      r.content_type = "image/gif";
      r.body = std::move(body);
      r.headers.push_back({"Cache-Control", "public, max-age=86400"});
      return r;
    }
    auto r = file(config.dist, decoded == "/" ? "index.html" : decoded);
    // A path with no dot is taken as a page route and gets index.html.
    if (r.status == 404 && decoded.find('.') == std::string::npos) {
      r = file(config.dist, "index.html");  // page routes fall back to the document
    }
    // The document is revalidated each time so it picks up new asset names.
    if (r.status == 200 && r.content_type.rfind("text/html", 0) == 0) {
      r.headers.push_back({"Cache-Control", "no-cache"});
    }
    return r;
  }
};

// Impl is created with new and freed in the destructor.
Router::Router(const Config& config, Store& store, Hub& hub, Accounts& accounts)
    : impl_(new Impl{config, store, hub, accounts, config.data / "uploads"}) {}

Router::~Router() {
  delete impl_;
}

bool Router::origin_allowed(const std::string& origin) const {
  if (origin == kDesktopOrigin) return true;
  // A "*" entry admits every origin.
  const auto& list = impl_->config.allow_origins;
  return std::find(list.begin(), list.end(), origin) != list.end() ||
         std::find(list.begin(), list.end(), "*") != list.end();
}

std::size_t Router::body_limit(std::string_view target) const {
  // The upload route gets 64 KiB beyond the file limit for the form's boundaries and part headers;
  // upload checks the file part itself against upload_limit.
  if (target.rfind("/api/v1/upload", 0) == 0) return impl_->config.upload_limit + 64 * 1024;
  return impl_->config.body_limit;
}

HttpResponse Router::handle(const HttpRequest& req) {
  auto origin = req.header("origin");
  bool cors = !origin.empty() && origin_allowed(origin);
  std::string_view target = req.target;
  auto qpos = target.find('?');
  auto path = target.substr(0, qpos);
  auto query = qpos == std::string_view::npos ? std::string_view() : target.substr(qpos + 1);
  HttpResponse r;
  // A preflight from an allowed origin gets 204 with the methods and headers allowed; any other
  // gets 403.
  if (req.method == "OPTIONS") {
    r.status = cors ? 204 : 403;
    r.content_type.clear();
    if (cors) {
      r.headers.push_back({"Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS"});
      r.headers.push_back(
          {"Access-Control-Allow-Headers", "X-API-Key, Authorization, Content-Type"});
      r.headers.push_back({"Access-Control-Max-Age", "600"});
    }
  } else if (path.rfind("/api/v1/", 0) == 0) {
    // Any std::exception from the API becomes a JSON 500; serve's are not caught here.
    try {
      r = impl_->api(req, path.substr(8), query);
    } catch (const std::exception&) {
      r = fail(500, "Internal error");
    }
  } else {
    r = impl_->serve(req, path);
  }
  // Added to every response for an allowed origin, errors included, and Vary keeps caches from
  // sharing it across origins.
  if (cors) {
    r.headers.push_back({"Access-Control-Allow-Origin", origin});
    r.headers.push_back({"Vary", "Origin"});
  }
  return r;
}

}  // namespace tindrel::svc
