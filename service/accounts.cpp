/*
 * Creates people and bots in the store, each inside one transaction, and issues API keys of which
 * only the SHA-256 hash is stored. A bot's key is derived from its id with the service's secret,
 * so the same key can be rebuilt later for listing.
 */
#include "accounts.hpp"

#include "crypto.hpp"

namespace tindrel::svc {

Accounts::Accounts(Store& store, Clock clock, std::string bot_secret)
    : store_(store), clock_(std::move(clock)), bot_secret_(std::move(bot_secret)) {}

User Accounts::create_person(User u) {
  if (u.id.empty()) u.id = "user_" + random_hex(5);
  u.type = "human";
  u.created_at = clock_();
  store_.transaction([&] {
    store_.insert_user(u);
    // Everyone starts in the public channels.
    for (const auto& c : store_.channels_for(u.id)) {
      // Only those channels listed for the new id whose type is public get a membership, dated
      // with the account's creation time.
      if (c.type == "public") store_.add_member(c.id, u.id, "member", u.created_at);
    }
  });
  return u;
}

std::string Accounts::issue_key(const std::string& user_id) {
  auto key = new_api_key();
  store_.add_key(sha256_hex(key), user_id, clock_());
  return key;
}

User Accounts::create_bot(const std::string& owner_id, const std::string& name) {
  User b;
  b.id = "bot_" + random_hex(5);
  b.name = name;
  b.type = "bot";
  b.owner_id = owner_id;
  b.created_at = clock_();
  store_.transaction([&] {
    store_.insert_user(b);
    store_.add_key(sha256_hex(bot_key(b.id)), b.id, b.created_at);
  });
  return b;
}

std::string Accounts::bot_key(const std::string& bot_id) const {
  // HMAC-SHA256 of "bot:" plus the id, in hex, cut to 48 characters and prefixed "td_"; create_bot
  // stores the hash of exactly this string.
  return "td_" + to_hex(hmac_sha256(bot_secret_, "bot:" + bot_id)).substr(0, 48);
}

}  // namespace tindrel::svc
