/*
 * Keeps users, API key hashes, channels, members, messages, reactions, pins, scheduled sends,
 * blocks and push subscriptions in one SQLite file whose schema open() creates. Every query goes
 * through Stmt, which borrows a prepared statement from the Store's Cache keyed by SQL text and
 * resets it on scope exit, or prepares a private one when the cached statement is still being
 * stepped. Reads use fixed column lists matched by position to read_user, read_channel and
 * read_message, so a list and its reader must change together. begin, commit and rollback track a
 * single open transaction in depth_, and SQLite errors surface as std::runtime_error.
 */
#include "store.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <type_traits>
#include <unordered_map>

namespace tindrel::svc {
namespace {

// Runs on every open; IF NOT EXISTS makes it repeatable on an existing file. channels.next_seq is
// each channel's next message number, and messages are keyed by (channel_id, seq).
const char* const kSchema = R"sql(
-- One process owns the file: holding the lock saves a pair of fcntl calls per transaction.
PRAGMA locking_mode=EXCLUSIVE;
PRAGMA journal_mode=WAL;
-- With WAL, NORMAL survives a crash of the process; only a power cut may lose the last commits.
PRAGMA synchronous=NORMAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, role TEXT NOT NULL,
  status TEXT NOT NULL, avatar TEXT NOT NULL DEFAULT '', telegram_id INTEGER UNIQUE,
  telegram_username TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  owner_id TEXT NOT NULL DEFAULT '', last_channel TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL, last_seen INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS api_keys(
  key_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS channels(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', created_by TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL, next_seq INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS members(
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL, joined_at INTEGER NOT NULL, PRIMARY KEY(channel_id, user_id));
CREATE INDEX IF NOT EXISTS members_by_user ON members(user_id);
CREATE TABLE IF NOT EXISTS messages(
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE, seq INTEGER NOT NULL,
  sender_id TEXT NOT NULL, content TEXT NOT NULL, timestamp INTEGER NOT NULL,
  reply_to INTEGER NOT NULL DEFAULT 0, edited_at INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(channel_id, seq));
CREATE INDEX IF NOT EXISTS messages_by_reply ON messages(channel_id, reply_to);
CREATE TABLE IF NOT EXISTS reactions(
  channel_id TEXT NOT NULL, seq INTEGER NOT NULL, user_id TEXT NOT NULL, emoji TEXT NOT NULL,
  created_at INTEGER NOT NULL, PRIMARY KEY(channel_id, seq, user_id, emoji));
CREATE TABLE IF NOT EXISTS pins(
  channel_id TEXT NOT NULL, seq INTEGER NOT NULL, pinned_by TEXT NOT NULL,
  pinned_at INTEGER NOT NULL, PRIMARY KEY(channel_id, seq));
CREATE TABLE IF NOT EXISTS scheduled(
  id INTEGER PRIMARY KEY AUTOINCREMENT, channel_id TEXT NOT NULL, sender_id TEXT NOT NULL,
  content TEXT NOT NULL, send_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS blocks(
  user_id TEXT NOT NULL, target_id TEXT NOT NULL, PRIMARY KEY(user_id, target_id));
CREATE TABLE IF NOT EXISTS push_subscriptions(
  endpoint TEXT PRIMARY KEY, user_id TEXT NOT NULL, p256dh TEXT NOT NULL, auth TEXT NOT NULL,
  created_at INTEGER NOT NULL);
)sql";

}  // namespace

// Prepared statements are kept per SQL text: preparing costs more than running most of them.
struct Store::Cache {
  // Connection the statements were prepared on; the Store owns and closes it.
  sqlite3* db;
  // Owns each statement stored here until the Cache is destroyed.
  std::unordered_map<std::string, sqlite3_stmt*> map;
  ~Cache() {
    for (auto& [sql, stmt] : map) sqlite3_finalize(stmt);
  }
};

namespace {

// Scoped use of one prepared statement: bind, step, read columns, and on destruction either reset
// the shared statement for reuse or finalize a private one.
class Stmt {
 public:
  Stmt(Store::Cache& cache, const std::string& sql) : db_(cache.db) {
    auto it = cache.map.find(sql);
    // A busy cached statement is still being stepped by an enclosing Stmt with the same SQL, so
    // reusing it would reset that caller's rows.
    if (it != cache.map.end() && !sqlite3_stmt_busy(it->second)) {
      stmt_ = it->second;
      return;
    }
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_));
    }
    // The first preparation of a text goes into the cache; a second copy made only because the
    // cached one was busy stays private to this Stmt.
    if (it == cache.map.end()) {
      cache.map.emplace(sql, stmt_);
    } else {
      owned_ = true;  // the cached one is in use further up the stack
    }
  }
  ~Stmt() {
    if (owned_) {
      sqlite3_finalize(stmt_);
    } else {
      // Reset and cleared bindings leave the cached statement ready for the next Stmt with the
      // same SQL.
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binds arguments to parameters 1, 2, 3 in order through a fold expression: bind(id, seq) sets
  // ?1 to id and ?2 to seq.
  template <class... Args>
  Stmt& bind(const Args&... args) {
    int i = 0;
    (bind_one(++i, args), ...);
    return *this;
  }
  // True while a row is available, false when done; any other result code throws with SQLite's
  // message.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db_));
  }
  // Steps until SQLITE_DONE, discarding rows; used for writes and to finish RETURNING statements.
  void run() {
    while (step()) {
    }
  }
  // Uses the byte count rather than a terminator, so embedded NULs survive; SQL NULL reads as an
  // empty string.
  std::string text(int col) {
    auto p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  bool null(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  void bind_one(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the bound string may be a temporary.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bind_one(int i, const char* v) { sqlite3_bind_text(stmt_, i, v, -1, SQLITE_TRANSIENT); }
  void bind_one(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  // Plain ints such as limits are bound as 64-bit values.
  void bind_one(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = false;
};

// Thirteen columns in the order read_user expects; a NULL telegram_id reads back as 0.
const char* const kUserCols =
    "u.id, u.name, u.type, u.role, u.status, u.avatar, coalesce(u.telegram_id, 0), "
    "u.telegram_username, u.photo_url, u.owner_id, u.last_channel, u.created_at, u.last_seen";

// base is the index of the first user column in the row.
User read_user(Stmt& s, int base = 0) {
  User u;
  u.id = s.text(base + 0);
  u.name = s.text(base + 1);
  u.type = s.text(base + 2);
  u.role = s.text(base + 3);
  u.status = s.text(base + 4);
  u.avatar = s.text(base + 5);
  u.telegram_id = s.integer(base + 6);
  u.telegram_username = s.text(base + 7);
  u.photo_url = s.text(base + 8);
  u.owner_id = s.text(base + 9);
  u.last_channel = s.text(base + 10);
  u.created_at = s.integer(base + 11);
  u.last_seen = s.integer(base + 12);
  return u;
}

std::vector<User> read_users(Stmt& s) {
  std::vector<User> out;
  while (s.step()) out.push_back(read_user(s));
  return out;
}

const char* const kChannelCols = "c.id, c.name, c.type, c.description, c.created_by, c.created_at";

Channel read_channel(Stmt& s) {
  return Channel{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5)};
}

// LEFT JOIN with coalesce keeps messages whose sender row no longer exists, giving empty name and
// avatar.
const char* const kMessageCols =
    "m.channel_id, m.seq, m.sender_id, coalesce(u.name, ''), coalesce(u.avatar, ''), "
    "m.content, m.timestamp, m.reply_to, m.edited_at";

Message read_message(Stmt& s) {
  Message m;
  m.channel_id = s.text(0);
  m.seq = s.integer(1);
  m.sender_id = s.text(2);
  m.sender_name = s.text(3);
  m.sender_avatar = s.text(4);
  m.content = s.text(5);
  m.timestamp = s.integer(6);
  m.reply_to = s.integer(7);
  m.edited_at = s.integer(8);
  return m;
}

std::vector<Message> read_messages(Stmt& s) {
  std::vector<Message> out;
  while (s.step()) out.push_back(read_message(s));
  return out;
}

// Concatenates pieces into one SQL text, which is also the cache key in Stmt.
std::string sql(std::initializer_list<const char*> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}

// LIKE treats % and _ as wildcards; a search for them must find them literally.
std::string like_pattern(const std::string& text) {
  // Wraps the text for a substring match and backslash-escapes wildcards: "50%" becomes "%50\%%".
  // Queries pair it with ESCAPE '\'.
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

std::unique_ptr<Store> Store::open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // The handle can be set even when opening fails, so its message is used and it is closed
    // either way; closing a null handle does nothing.
    error = db ? sqlite3_errmsg(db) : "cannot open database";
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to 2000 ms for a lock instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 2000);
  char* msg = nullptr;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = msg ? msg : "cannot create schema";
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<Store>(new Store(db));
}

Store::Store(sqlite3* db) : db_(db), cache_(new Cache{db, {}}) {}
Store::~Store() {
  // Statements are finalized before the connection closes; sqlite3_close refuses a connection that
  // still has unfinalized statements.
  cache_.reset();
  sqlite3_close(db_);
}

// Runs one or more statements with no bindings, throwing with SQLite's message on failure.
void Store::exec(const char* text) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, text, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : "exec failed";
    sqlite3_free(msg);
    throw std::runtime_error(m);
  }
}

void Store::run(const char* text) {
  // Routes fixed commands like BEGIN through the statement cache.
  Stmt(*cache_, text).run();
}

void Store::begin() {
  // Only one level is tracked; a nested begin throws instead of issuing a second BEGIN.
  if (depth_ != 0) throw std::logic_error("a transaction is already open");
  run("BEGIN");
  depth_ = 1;
}

void Store::commit() {
  // Cleared before COMMIT so depth_ reads 0 even when COMMIT throws and the transaction is rolled
  // back.
  depth_ = 0;
  try {
    run("COMMIT");
  } catch (...) {
    // A failed commit may leave the transaction open; end it so the next one can begin.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Store::rollback() {
  depth_ = 0;
  // ROLLBACK runs only when SQLite reports an open transaction, so calling this after a failed
  // commit does not throw.
  if (!sqlite3_get_autocommit(db_)) run("ROLLBACK");
}

std::optional<std::string> Store::setting(const std::string& key) {
  Stmt s(*cache_, "SELECT value FROM settings WHERE key = ?");
  s.bind(key);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void Store::set_setting(const std::string& key, const std::string& value) {
  Stmt(*cache_,
       "INSERT INTO settings(key, value) VALUES(?, ?) "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(key, value)
      .run();
}

void Store::insert_user(const User& u) {
  Stmt s(*cache_,
         "INSERT INTO users(id, name, type, role, status, avatar, telegram_id, telegram_username, "
         "photo_url, owner_id, last_channel, created_at, last_seen) "
         "VALUES(?, ?, ?, ?, ?, ?, nullif(?, 0), ?, ?, ?, ?, ?, ?)");
  // nullif stores a telegram_id of 0 as NULL, so the UNIQUE column lets any number of users have
  // none.
  s.bind(u.id, u.name, u.type, u.role, u.status, u.avatar, u.telegram_id, u.telegram_username,
         u.photo_url, u.owner_id, u.last_channel, u.created_at, u.last_seen)
      .run();
}

std::optional<User> Store::user(const std::string& id) {
  Stmt s(*cache_, sql({"SELECT ", kUserCols, " FROM users u WHERE u.id = ?"}));
  s.bind(id);
  if (!s.step()) return std::nullopt;
  return read_user(s);
}

std::optional<User> Store::user_by_telegram(std::int64_t telegram_id) {
  Stmt s(*cache_, sql({"SELECT ", kUserCols, " FROM users u WHERE u.telegram_id = ?"}));
  s.bind(telegram_id);
  if (!s.step()) return std::nullopt;
  return read_user(s);
}

std::optional<User> Store::user_by_key_hash(const std::string& key_hash) {
  Stmt s(*cache_, sql({"SELECT ", kUserCols,
                       " FROM api_keys k JOIN users u ON u.id = k.user_id WHERE k.key_hash = ?"}));
  s.bind(key_hash);
  if (!s.step()) return std::nullopt;
  return read_user(s);
}

// An empty query passes the ? = '' test and lists all active humans by name; otherwise name, id or
// username must contain the text, e.g. "ann" matches "Joanna".
std::vector<User> Store::users(const std::string& query, int limit) {
  Stmt s(*cache_, sql({"SELECT ", kUserCols,
                       " FROM users u WHERE u.type = 'human' AND u.status = 'active' AND "
                       "(? = '' OR u.name LIKE ? ESCAPE '\\' OR u.id LIKE ? ESCAPE '\\' OR "
                       "u.telegram_username LIKE ? ESCAPE '\\') ORDER BY u.name, u.id LIMIT ?"}));
  auto p = like_pattern(query);
  s.bind(query, p, p, p, limit);
  return read_users(s);
}

std::vector<User> Store::pending_users() {
  Stmt s(*cache_, sql({"SELECT ", kUserCols,
                       " FROM users u WHERE u.status = 'pending' ORDER BY u.created_at, u.rowid"}));
  return read_users(s);
}

void Store::set_user_status(const std::string& id, const std::string& status) {
  Stmt(*cache_, "UPDATE users SET status = ? WHERE id = ?").bind(status, id).run();
}

void Store::update_user_profile(const User& u) {
  Stmt(*cache_,
       "UPDATE users SET name = ?, avatar = ?, telegram_username = ?, photo_url = ? WHERE id = ?")
      .bind(u.name, u.avatar, u.telegram_username, u.photo_url, u.id)
      .run();
}

void Store::set_last_seen(const std::string& id, std::int64_t when) {
  Stmt(*cache_, "UPDATE users SET last_seen = ? WHERE id = ?").bind(when, id).run();
}

void Store::set_last_channel(const std::string& id, const std::string& channel_id) {
  Stmt(*cache_, "UPDATE users SET last_channel = ? WHERE id = ?").bind(channel_id, id).run();
}

bool Store::any_user() {
  Stmt s(*cache_, "SELECT 1 FROM users WHERE type = 'human' LIMIT 1");
  return s.step();
}

void Store::add_key(const std::string& key_hash, const std::string& user_id, std::int64_t now) {
  Stmt(*cache_, "INSERT INTO api_keys(key_hash, user_id, created_at) VALUES(?, ?, ?)")
      .bind(key_hash, user_id, now)
      .run();
}

void Store::remove_keys_of(const std::string& user_id) {
  Stmt(*cache_, "DELETE FROM api_keys WHERE user_id = ?").bind(user_id).run();
}

std::vector<User> Store::bots_of(const std::string& owner_id) {
  Stmt s(*cache_, sql({"SELECT ", kUserCols,
                       " FROM users u WHERE u.type = 'bot' AND u.owner_id = ? "
                       "ORDER BY u.created_at, u.rowid"}));
  s.bind(owner_id);
  return read_users(s);
}

void Store::delete_user(const std::string& id) {
  Stmt(*cache_, "DELETE FROM users WHERE id = ?").bind(id).run();
}

void Store::insert_channel(const Channel& c) {
  Stmt(*cache_,
       "INSERT INTO channels(id, name, type, description, created_by, created_at) "
       "VALUES(?, ?, ?, ?, ?, ?)")
      .bind(c.id, c.name, c.type, c.description, c.created_by, c.created_at)
      .run();
}

std::optional<Channel> Store::channel(const std::string& id) {
  Stmt s(*cache_, sql({"SELECT ", kChannelCols, " FROM channels c WHERE c.id = ?"}));
  s.bind(id);
  if (!s.step()) return std::nullopt;
  return read_channel(s);
}

// Counts non-DM channels the user created at or after since, e.g. for a rate limit over a time
// window.
int Store::channels_created_since(const std::string& user_id, std::int64_t since) {
  Stmt s(*cache_,
         "SELECT COUNT(*) FROM channels WHERE created_by = ? AND created_at >= ? AND type != 'dm'");
  s.bind(user_id, since);
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

void Store::update_channel(const Channel& c) {
  Stmt(*cache_, "UPDATE channels SET name = ?, description = ? WHERE id = ?")
      .bind(c.name, c.description, c.id)
      .run();
}

// Public channels are listed for everyone; other kinds only when the user has a members row.
std::vector<Channel> Store::channels_for(const std::string& user_id) {
  Stmt s(*cache_,
         sql({"SELECT ", kChannelCols,
              " FROM channels c WHERE c.type = 'public' OR EXISTS (SELECT 1 FROM members m "
              "WHERE m.channel_id = c.id AND m.user_id = ?) ORDER BY c.created_at, c.rowid"}));
  s.bind(user_id);
  std::vector<Channel> out;
  while (s.step()) out.push_back(read_channel(s));
  return out;
}

// Returns the first DM channel that has both users as members.
std::optional<Channel> Store::dm_between(const std::string& a, const std::string& b) {
  Stmt s(*cache_,
         sql({"SELECT ", kChannelCols,
              " FROM channels c WHERE c.type = 'dm' AND "
              "EXISTS (SELECT 1 FROM members m WHERE m.channel_id = c.id AND m.user_id = ?) "
              "AND EXISTS (SELECT 1 FROM members m WHERE m.channel_id = c.id AND "
              "m.user_id = ?) LIMIT 1"}));
  s.bind(a, b);
  if (!s.step()) return std::nullopt;
  return read_channel(s);
}

bool Store::is_member(const std::string& channel_id, const std::string& user_id) {
  Stmt s(*cache_, "SELECT 1 FROM members WHERE channel_id = ? AND user_id = ?");
  s.bind(channel_id, user_id);
  return s.step();
}

void Store::add_member(const std::string& channel_id, const std::string& user_id,
                       const std::string& role, std::int64_t now) {
  // Adding an existing member does nothing, keeping the original role and join time.
  Stmt(*cache_,
       "INSERT INTO members(channel_id, user_id, role, joined_at) VALUES(?, ?, ?, ?) "
       "ON CONFLICT DO NOTHING")
      .bind(channel_id, user_id, role, now)
      .run();
}

void Store::remove_member(const std::string& channel_id, const std::string& user_id) {
  Stmt(*cache_, "DELETE FROM members WHERE channel_id = ? AND user_id = ?")
      .bind(channel_id, user_id)
      .run();
}

std::vector<Member> Store::members(const std::string& channel_id) {
  Stmt s(*cache_, sql({"SELECT ", kUserCols,
                       ", m.role FROM members m JOIN users u ON u.id = m.user_id "
                       "WHERE m.channel_id = ? ORDER BY m.joined_at, u.name, u.id"}));
  s.bind(channel_id);
  std::vector<Member> out;
  while (s.step()) out.push_back(Member{read_user(s), s.text(13)});
  return out;
}

std::vector<std::string> Store::member_ids(const std::string& channel_id) {
  Stmt s(*cache_, "SELECT user_id FROM members WHERE channel_id = ?");
  s.bind(channel_id);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::int64_t Store::member_count(const std::string& channel_id) {
  Stmt s(*cache_, "SELECT count(*) FROM members WHERE channel_id = ?");
  s.bind(channel_id);
  // count(*) always yields one row, so the result of step is not needed.
  s.step();
  return s.integer(0);
}

std::vector<std::string> Store::contacts_of(const std::string& user_id) {
  // Self-join over shared channels; the user's own id appears too whenever they belong to any
  // channel.
  Stmt s(*cache_,
         "SELECT DISTINCT b.user_id FROM members a JOIN members b ON a.channel_id = b.channel_id "
         "WHERE a.user_id = ?");
  s.bind(user_id);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

Message Store::append_message(const std::string& channel_id, const std::string& sender_id,
                              const std::string& content, std::int64_t reply_to, std::int64_t now) {
  std::int64_t seq = 0;
  // The counter bump and the insert run inside one transaction call.
  transaction([&] {
    Stmt next(*cache_,
              "UPDATE channels SET next_seq = next_seq + 1 WHERE id = ? RETURNING next_seq");
    next.bind(channel_id);
    // An unknown channel updates no row and so returns none.
    if (!next.step()) throw std::runtime_error("no such channel");
    seq = next.integer(0) - 1;
    // Drains the statement so the UPDATE completes before the insert runs.
    next.run();
    Stmt(*cache_,
         "INSERT INTO messages(channel_id, seq, sender_id, content, timestamp, reply_to) "
         "VALUES(?, ?, ?, ?, ?, ?)")
        .bind(channel_id, seq, sender_id, content, now, reply_to)
        .run();
  });
  // What was just written, without reading it back; the sender's name is the caller's.
  Message m;
  // sender_name, sender_avatar and edited_at are left at their defaults.
  m.channel_id = channel_id;
  m.seq = seq;
  m.sender_id = sender_id;
  m.content = content;
  m.timestamp = now;
  m.reply_to = reply_to;
  return m;
}

std::optional<Message> Store::message(const std::string& channel_id, std::int64_t seq) {
  Stmt s(*cache_, sql({"SELECT ", kMessageCols,
                       " FROM messages m LEFT JOIN users u ON u.id = m.sender_id "
                       "WHERE m.channel_id = ? AND m.seq = ?"}));
  s.bind(channel_id, seq);
  if (!s.step()) return std::nullopt;
  return read_message(s);
}

void Store::edit_message(const std::string& channel_id, std::int64_t seq,
                         const std::string& content, std::int64_t now) {
  Stmt(*cache_, "UPDATE messages SET content = ?, edited_at = ? WHERE channel_id = ? AND seq = ?")
      .bind(content, now, channel_id, seq)
      .run();
}

void Store::delete_message(const std::string& channel_id, std::int64_t seq) {
  // reactions and pins have no foreign key to messages, so they are deleted here together with the
  // message.
  transaction([&] {
    Stmt(*cache_, "DELETE FROM messages WHERE channel_id = ? AND seq = ?")
        .bind(channel_id, seq)
        .run();
    Stmt(*cache_, "DELETE FROM reactions WHERE channel_id = ? AND seq = ?")
        .bind(channel_id, seq)
        .run();
    Stmt(*cache_, "DELETE FROM pins WHERE channel_id = ? AND seq = ?").bind(channel_id, seq).run();
  });
}

std::vector<Message> Store::messages_before(const std::string& channel_id, std::int64_t before,
                                            int limit) {
  // before == 0 means no upper bound, giving the newest limit messages; results come newest first.
  Stmt s(*cache_,
         sql({"SELECT ", kMessageCols,
              " FROM messages m LEFT JOIN users u ON u.id = m.sender_id "
              "WHERE m.channel_id = ? AND (? = 0 OR m.seq < ?) ORDER BY m.seq DESC LIMIT ?"}));
  s.bind(channel_id, before, before, limit);
  return read_messages(s);
}

std::vector<Message> Store::messages_after(const std::string& channel_id, std::int64_t after,
                                           int limit) {
  // The inner query takes the newest limit messages above after, and the outer one reorders them
  // by column 2 (seq) ascending: after=10 with seqs 11 to 20 and limit 3 gives 18, 19, 20.
  Stmt s(*cache_, sql({"SELECT * FROM (SELECT ", kMessageCols,
                       " FROM messages m LEFT JOIN users u ON u.id = m.sender_id "
                       "WHERE m.channel_id = ? AND m.seq > ? ORDER BY m.seq DESC LIMIT ?) "
                       "ORDER BY 2 ASC"}));
  s.bind(channel_id, after, limit);
  return read_messages(s);
}

std::vector<Message> Store::replies(const std::string& channel_id, std::int64_t seq, int limit) {
  // Direct replies only, oldest first.
  Stmt s(*cache_, sql({"SELECT ", kMessageCols,
                       " FROM messages m LEFT JOIN users u ON u.id = m.sender_id "
                       "WHERE m.channel_id = ? AND m.reply_to = ? ORDER BY m.seq ASC LIMIT ?"}));
  s.bind(channel_id, seq, limit);
  return read_messages(s);
}

std::vector<Message> Store::search(const std::string& channel_id, const std::string& text,
                                   int limit) {
  Stmt s(*cache_, sql({"SELECT ", kMessageCols,
                       " FROM messages m LEFT JOIN users u ON u.id = m.sender_id "
                       "WHERE m.channel_id = ? AND m.content LIKE ? ESCAPE '\\' "
                       "ORDER BY m.seq DESC LIMIT ?"}));
  s.bind(channel_id, like_pattern(text), limit);
  return read_messages(s);
}

std::int64_t Store::message_count(const std::string& channel_id) {
  Stmt s(*cache_, "SELECT count(*) FROM messages WHERE channel_id = ?");
  s.bind(channel_id);
  s.step();
  return s.integer(0);
}

void Store::add_reaction(const std::string& channel_id, std::int64_t seq,
                         const std::string& user_id, const std::string& emoji, std::int64_t now) {
  // Repeating the same user and emoji on a message does nothing.
  Stmt(*cache_,
       "INSERT INTO reactions(channel_id, seq, user_id, emoji, created_at) VALUES(?, ?, ?, ?, ?) "
       "ON CONFLICT DO NOTHING")
      .bind(channel_id, seq, user_id, emoji, now)
      .run();
}

void Store::remove_reaction(const std::string& channel_id, std::int64_t seq,
                            const std::string& user_id, const std::string& emoji) {
  Stmt(*cache_,
       "DELETE FROM reactions WHERE channel_id = ? AND seq = ? AND user_id = ? AND emoji = ?")
      .bind(channel_id, seq, user_id, emoji)
      .run();
}

std::vector<Reaction> Store::reactions(const std::string& channel_id, std::int64_t seq) {
  Stmt s(*cache_,
         "SELECT r.emoji, r.user_id, coalesce(u.name, '') FROM reactions r "
         "LEFT JOIN users u ON u.id = r.user_id WHERE r.channel_id = ? AND r.seq = ? "
         "ORDER BY r.created_at, r.rowid");
  s.bind(channel_id, seq);
  std::vector<Reaction> out;
  while (s.step()) out.push_back(Reaction{s.text(0), s.text(1), s.text(2)});
  return out;
}

// Distinct seqs above after that carry at least one reaction, ascending.
std::vector<std::int64_t> Store::reacted(const std::string& channel_id, std::int64_t after) {
  Stmt s(*cache_,
         "SELECT DISTINCT seq FROM reactions WHERE channel_id = ? AND seq > ? ORDER BY seq");
  s.bind(channel_id, after);
  std::vector<std::int64_t> out;
  while (s.step()) out.push_back(s.integer(0));
  return out;
}

void Store::pin(const std::string& channel_id, std::int64_t seq, const std::string& by,
                std::int64_t now) {
  Stmt(*cache_,
       "INSERT INTO pins(channel_id, seq, pinned_by, pinned_at) VALUES(?, ?, ?, ?) "
       "ON CONFLICT DO NOTHING")
      .bind(channel_id, seq, by, now)
      .run();
}

void Store::unpin(const std::string& channel_id, std::int64_t seq) {
  Stmt(*cache_, "DELETE FROM pins WHERE channel_id = ? AND seq = ?").bind(channel_id, seq).run();
}

std::vector<Message> Store::pins(const std::string& channel_id) {
  // The inner join to messages skips pins whose message row is gone; order is by pin time.
  Stmt s(*cache_,
         sql({"SELECT ", kMessageCols,
              " FROM pins p JOIN messages m ON m.channel_id = p.channel_id AND m.seq = p.seq "
              "LEFT JOIN users u ON u.id = m.sender_id WHERE p.channel_id = ? "
              "ORDER BY p.pinned_at, p.rowid"}));
  s.bind(channel_id);
  return read_messages(s);
}

std::int64_t Store::schedule(const Scheduled& sch) {
  Stmt s(*cache_,
         "INSERT INTO scheduled(channel_id, sender_id, content, send_at) VALUES(?, ?, ?, ?) "
         "RETURNING id");
  s.bind(sch.channel_id, sch.sender_id, sch.content, sch.send_at);
  // The one row RETURNING yields holds the new id; run() then drains the statement so the insert
  // completes.
  s.step();
  auto id = s.integer(0);
  s.run();
  return id;
}

// Due entries come oldest first, ties broken by id.
std::vector<Scheduled> Store::due(std::int64_t now) {
  Stmt s(*cache_,
         "SELECT id, channel_id, sender_id, content, send_at FROM scheduled WHERE send_at <= ? "
         "ORDER BY send_at, id");
  s.bind(now);
  std::vector<Scheduled> out;
  while (s.step()) {
    out.push_back(Scheduled{s.integer(0), s.text(1), s.text(2), s.text(3), s.integer(4)});
  }
  return out;
}

void Store::remove_scheduled(std::int64_t id) {
  Stmt(*cache_, "DELETE FROM scheduled WHERE id = ?").bind(id).run();
}

std::optional<std::int64_t> Store::next_due() {
  Stmt s(*cache_, "SELECT min(send_at) FROM scheduled");
  // min() over an empty table still returns one row, holding NULL, so the NULL check is what
  // signals no pending sends.
  if (!s.step() || s.null(0)) return std::nullopt;
  return s.integer(0);
}

void Store::block(const std::string& user_id, const std::string& target_id) {
  Stmt(*cache_, "INSERT INTO blocks(user_id, target_id) VALUES(?, ?) ON CONFLICT DO NOTHING")
      .bind(user_id, target_id)
      .run();
}

void Store::unblock(const std::string& user_id, const std::string& target_id) {
  Stmt(*cache_, "DELETE FROM blocks WHERE user_id = ? AND target_id = ?")
      .bind(user_id, target_id)
      .run();
}

std::vector<std::string> Store::blocked(const std::string& user_id) {
  Stmt s(*cache_, "SELECT target_id FROM blocks WHERE user_id = ? ORDER BY rowid");
  s.bind(user_id);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

void Store::add_push(const std::string& user_id, const PushSubscription& p, std::int64_t now) {
  // The same endpoint registered again moves to the new user and takes the new keys but keeps its
  // first created_at.
  Stmt(*cache_,
       "INSERT INTO push_subscriptions(endpoint, user_id, p256dh, auth, created_at) "
       "VALUES(?, ?, ?, ?, ?) ON CONFLICT(endpoint) DO UPDATE SET user_id = excluded.user_id, "
       "p256dh = excluded.p256dh, auth = excluded.auth")
      .bind(p.endpoint, user_id, p.p256dh, p.auth, now)
      .run();
}

void Store::remove_push(const std::string& user_id, const std::string& endpoint) {
  // Only deletes when the endpoint belongs to this user.
  Stmt(*cache_, "DELETE FROM push_subscriptions WHERE user_id = ? AND endpoint = ?")
      .bind(user_id, endpoint)
      .run();
}

std::vector<PushSubscription> Store::pushes_of(const std::string& user_id) {
  Stmt s(*cache_, "SELECT endpoint, p256dh, auth FROM push_subscriptions WHERE user_id = ?");
  s.bind(user_id);
  std::vector<PushSubscription> out;
  while (s.step()) out.push_back(PushSubscription{s.text(0), s.text(1), s.text(2)});
  return out;
}

}  // namespace tindrel::svc
