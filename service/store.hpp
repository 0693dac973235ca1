// Durable state of the service in one SQLite file. Every statement is prepared with bound
// parameters; no outside text is ever spliced into SQL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace tindrel::svc {

struct User {
  std::string id;
  std::string name;
  std::string type = "human";     // "human" or "bot"
  std::string role = "user";      // "user" or "admin"
  std::string status = "active";  // "active", "pending" or "rejected"
  std::string avatar;
  std::string telegram_username;
  std::string photo_url;
  std::string owner_id;  // bots only
  std::string last_channel;
  std::int64_t telegram_id = 0;
  std::int64_t created_at = 0;
  std::int64_t last_seen = 0;
};

struct Channel {
  std::string id;
  std::string name;
  std::string type;  // "public", "private" or "dm"
  std::string description;
  std::string created_by;
  std::int64_t created_at = 0;
};

struct Message {
  std::string channel_id;
  std::int64_t seq = 0;
  std::string sender_id;
  std::string sender_name;
  std::string sender_avatar;
  std::string content;
  std::int64_t timestamp = 0;
  std::int64_t reply_to = 0;
  std::int64_t edited_at = 0;  // 0: never edited
};

struct Reaction {
  std::string emoji;
  std::string user_id;
  std::string user_name;
};

struct Member {
  User user;
  std::string role;  // "owner" or "member"
};

struct Scheduled {
  std::int64_t id = 0;
  std::string channel_id;
  std::string sender_id;
  std::string content;
  std::int64_t send_at = 0;
};

struct PushSubscription {
  std::string endpoint;
  std::string p256dh;
  std::string auth;
};

class Store {
 public:
  // Opens (and if needed creates) the database file; ":memory:" works for tests.
  static std::unique_ptr<Store> open(const std::string& path, std::string& error);
  ~Store();
  Store(const Store&) = delete;
  struct Cache;
  Store& operator=(const Store&) = delete;

  // Runs fn inside one transaction; rolls back when it throws.
  // Nested calls run inside a savepoint of the outer transaction: a failure undoes their part
  // and goes on to the caller, who decides about the rest.
  template <class F>
  void transaction(F&& fn) {
    if (depth_ > 0) {
      run("SAVEPOINT nested");
      ++depth_;
      try {
        fn();
      } catch (...) {
        --depth_;
        run("ROLLBACK TO nested");
        run("RELEASE nested");
        throw;
      }
      --depth_;
      run("RELEASE nested");
      return;
    }
    begin();
    try {
      fn();
    } catch (...) {
      rollback();
      throw;
    }
    commit();
  }
  // A transaction left open across calls (transaction() inside it nests). commit() throws when
  // it fails, and then nothing of the transaction is kept.
  void begin();
  void commit();
  void rollback();

  // settings
  std::optional<std::string> setting(const std::string& key);
  void set_setting(const std::string& key, const std::string& value);

  // users and keys
  void insert_user(const User& u);
  std::optional<User> user(const std::string& id);
  std::optional<User> user_by_telegram(std::int64_t telegram_id);
  std::optional<User> user_by_key_hash(const std::string& key_hash);
  std::vector<User> users(const std::string& query, int limit);  // people, not bots
  std::vector<User> pending_users();
  void set_user_status(const std::string& id, const std::string& status);
  void update_user_profile(const User& u);
  void set_last_seen(const std::string& id, std::int64_t when);
  void set_last_channel(const std::string& id, const std::string& channel_id);
  bool any_user();
  void add_key(const std::string& key_hash, const std::string& user_id, std::int64_t now);
  void remove_keys_of(const std::string& user_id);
  std::vector<User> bots_of(const std::string& owner_id);
  void delete_user(const std::string& id);

  // channels and members
  void insert_channel(const Channel& c);
  std::optional<Channel> channel(const std::string& id);
  // Channels (not direct messages) that `user_id` created at or after `since`.
  int channels_created_since(const std::string& user_id, std::int64_t since);
  void update_channel(const Channel& c);
  std::vector<Channel> channels_for(const std::string& user_id);  // public + member of
  std::optional<Channel> dm_between(const std::string& a, const std::string& b);
  bool is_member(const std::string& channel_id, const std::string& user_id);
  void add_member(const std::string& channel_id, const std::string& user_id,
                  const std::string& role, std::int64_t now);
  void remove_member(const std::string& channel_id, const std::string& user_id);
  std::vector<Member> members(const std::string& channel_id);
  std::vector<std::string> member_ids(const std::string& channel_id);
  std::int64_t member_count(const std::string& channel_id);
  // Everyone who shares at least one channel with the user, the user included.
  std::vector<std::string> contacts_of(const std::string& user_id);

  // messages
  // The stored message as written; its sender's name and avatar are left for the caller.
  Message append_message(const std::string& channel_id, const std::string& sender_id,
                         const std::string& content, std::int64_t reply_to, std::int64_t now);
  std::optional<Message> message(const std::string& channel_id, std::int64_t seq);
  void edit_message(const std::string& channel_id, std::int64_t seq, const std::string& content,
                    std::int64_t now);
  void delete_message(const std::string& channel_id, std::int64_t seq);
  // Newest first, seq strictly below `before` (0: from the newest), at most limit.
  std::vector<Message> messages_before(const std::string& channel_id, std::int64_t before,
                                       int limit);
  // Oldest first, seq strictly above `after`; the newest `limit` of them.
  std::vector<Message> messages_after(const std::string& channel_id, std::int64_t after, int limit);
  std::vector<Message> replies(const std::string& channel_id, std::int64_t seq, int limit);
  std::vector<Message> search(const std::string& channel_id, const std::string& text, int limit);
  std::int64_t message_count(const std::string& channel_id);

  // reactions
  void add_reaction(const std::string& channel_id, std::int64_t seq, const std::string& user_id,
                    const std::string& emoji, std::int64_t now);
  void remove_reaction(const std::string& channel_id, std::int64_t seq, const std::string& user_id,
                       const std::string& emoji);
  std::vector<Reaction> reactions(const std::string& channel_id, std::int64_t seq);
  // The messages of the channel newer than `after` that carry reactions, oldest first.
  std::vector<std::int64_t> reacted(const std::string& channel_id, std::int64_t after);

  // pins
  void pin(const std::string& channel_id, std::int64_t seq, const std::string& by,
           std::int64_t now);
  void unpin(const std::string& channel_id, std::int64_t seq);
  std::vector<Message> pins(const std::string& channel_id);

  // scheduled messages
  std::int64_t schedule(const Scheduled& s);
  std::vector<Scheduled> due(std::int64_t now);
  void remove_scheduled(std::int64_t id);
  std::optional<std::int64_t> next_due();

  // blocking
  void block(const std::string& user_id, const std::string& target_id);
  void unblock(const std::string& user_id, const std::string& target_id);
  std::vector<std::string> blocked(const std::string& user_id);

  // push
  void add_push(const std::string& user_id, const PushSubscription& s, std::int64_t now);
  void remove_push(const std::string& user_id, const std::string& endpoint);
  std::vector<PushSubscription> pushes_of(const std::string& user_id);

 private:
  explicit Store(sqlite3* db);
  void exec(const char* sql);
  void run(const char* sql);  // one statement without parameters, prepared once
  sqlite3* db_;
  std::unique_ptr<Cache> cache_;
  int depth_ = 0;
};

}  // namespace tindrel::svc
