// Creating people and bots and issuing their API keys. Keys are shown once to whoever asked
// for them and stored only as SHA-256 hashes.
#pragma once

#include <string>

#include "config.hpp"
#include "store.hpp"

namespace tindrel::svc {

class Accounts {
 public:
  // `bot_secret` re-derives a bot's key for its owner, so bot keys need not be kept in clear.
  Accounts(Store& store, Clock clock, std::string bot_secret);

  // Fills in the id (unless given) and the creation time, stores the person and adds them
  // to every public channel.
  User create_person(User u);
  // A new random key for the user; the caller shows it once.
  std::string issue_key(const std::string& user_id);
  User create_bot(const std::string& owner_id, const std::string& name);
  std::string bot_key(const std::string& bot_id) const;

 private:
  Store& store_;
  Clock clock_;
  std::string bot_secret_;
};

}  // namespace tindrel::svc
