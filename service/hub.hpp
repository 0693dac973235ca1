// The realtime side: who is connected as whom, what each frame does, and who hears about it.
// Transport-free: a connection is anything that can take a frame and be closed, so the logic
// can run against the real socket layer or a test double alike.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config.hpp"
#include "rate.hpp"
#include "store.hpp"

namespace tindrel::svc {

// An encoded frame, shared by every connection it goes to.
using SharedFrame = std::shared_ptr<const std::string>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void send(SharedFrame frame) = 0;
  void send(std::string frame) { send(std::make_shared<const std::string>(std::move(frame))); }
  virtual void close() = 0;
};

// Outcome of an action shared by both protocols: empty error means it happened.
struct Outcome {
  int status = 200;
  std::string error;
  explicit operator bool() const { return error.empty(); }
  static Outcome fail(int status, std::string error) { return Outcome{status, std::move(error)}; }
};

class Hub {
 public:
  Hub(Store& store, const Config& config);

  // How the transport runs work later: `fn` must run after the handlers already waiting.
  // With it, messages sent over the socket in one burst are stored in one transaction and go
  // out once it is committed (see flush); without it each one is committed on its own.
  using Defer = std::function<void(std::function<void()>)>;
  void set_defer(Defer defer) { defer_ = std::move(defer); }
  // Commits the messages waiting in the open batch and sends them. Everything that reads or
  // writes the store on behalf of anything but a realtime send calls this first, so that
  // nothing is told about data that is not durable yet, and order is kept.
  void flush();

  void opened(const std::shared_ptr<Connection>& conn);
  void received(Connection& conn, std::string_view bytes);
  void closed(Connection& conn);

  // Records as both protocols send them.
  nlohmann::json message_record(const Message& m);
  // A direct message is named after the other person, as `viewer` sees it.
  nlohmann::json channel_record(const Channel& c, bool with_members,
                                const std::string& viewer = "");
  nlohmann::json member_record(const Member& m, bool owner_as_status);
  bool online(const std::string& user_id) const;
  nlohmann::json reaction_list(const std::string& channel_id, std::int64_t seq);

  // Access: public channels are open to every active user (joining on first write);
  // private channels and direct messages only to their members.
  Outcome readable(const User& u, const std::string& channel_id, Channel* out = nullptr);
  Outcome writable(const User& u, const std::string& channel_id, Channel* out = nullptr);

  // `origin` and `request_id` name the connection and request a message came from: that
  // connection's copy carries the `request_id` back, so the page can tell which of its local
  // copies the echo confirms.
  Outcome send_message(const User& u, const std::string& channel_id, const std::string& content,
                       std::int64_t reply_to, const Connection* origin = nullptr,
                       const std::string& request_id = "");
  Outcome edit_message(const User& u, const std::string& channel_id, std::int64_t seq,
                       const std::string& content);
  Outcome delete_message(const User& u, const std::string& channel_id, std::int64_t seq);
  Outcome react(const User& u, const std::string& channel_id, std::int64_t seq,
                const std::string& emoji, bool remove);
  Outcome create_channel(const User& u, const std::string& name, const std::string& type,
                         const std::string& description, Channel* out);

  // Tells members (and `also`, e.g. someone just removed) that a channel changed.
  void channel_changed(const std::string& channel_id, const std::string& also = "");
  // Closes every connection of a user (account rejected or deleted).
  void disconnect_user(const std::string& user_id);
  // Posts the scheduled messages whose time has come; returns how many.
  int deliver_due();

  std::size_t connection_count() const { return conns_.size(); }

  // One request of an account on either protocol: false once it goes over its rate.
  bool admit(const std::string& user_id);

 private:
  struct Session {
    std::shared_ptr<Connection> conn;
    std::string user_id;  // empty until AUTH succeeds
    std::string session_id;
    TokenBucket rate;
  };
  void dispatch(Session& s, std::uint8_t op, const nlohmann::json& body);
  void on_auth(Session& s, const nlohmann::json& body);
  void on_join(Session& s, const User& u, const nlohmann::json& body);
  void error(Session& s, std::uint8_t op, const std::string& reason,
             const std::string& request_id = "");
  void to_user(const std::string& user_id, const SharedFrame& frame);
  void to_users(const std::vector<std::string>& ids, const SharedFrame& frame,
                const std::string& except = "");
  void to_users(const std::vector<std::string>& ids, std::string frame,
                const std::string& except = "") {
    to_users(ids, std::make_shared<const std::string>(std::move(frame)), except);
  }
  // Sends a new message to the channel's members; `origin`'s copy is `echo` when there is one.
  void fan_out(const std::string& sender_id, const std::vector<std::string>& members,
               const SharedFrame& frame, const Connection* origin, const SharedFrame& echo);
  void settle(std::uint64_t batch);
  void presence(const std::string& user_id, const std::string& status, std::int64_t last_seen);
  std::optional<User> active_user(const std::string& id);

  Store& store_;
  const Config& config_;
  Clock clock_;
  std::unordered_map<std::string, TokenBucket> account_rates_;
  std::unordered_map<Connection*, Session> conns_;
  std::unordered_map<std::string, std::unordered_set<Connection*>> by_user_;

  // The open batch: messages stored in a transaction not yet committed, and what goes out once
  // it is.
  struct Pending {
    std::string sender_id;
    std::vector<std::string> members;
    SharedFrame frame;
    const Connection* origin;
    SharedFrame echo;
    std::string request_id;
  };
  Defer defer_;
  std::vector<Pending> pending_;
  bool batch_open_ = false;
  std::uint64_t batch_ = 0;  // which batch a deferred settle belongs to
  std::size_t settled_ = 0;  // pending_.size() when the last settle looked
};

}  // namespace tindrel::svc
