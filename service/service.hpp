// One running messaging service: HTTP and WebSocket on one port, one io_context, one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config.hpp"

namespace tindrel::svc {

struct DemoAccount {
  std::string id;
  std::string name;
  std::string key;
  bool admin = false;
  bool pending = false;  // awaits an admin's approval: the key is refused until then
};

class Service {
 public:
  // Opens the data folder, seeds it when asked, binds the port. Returns null with `error` set
  // when any of that fails.
  static std::unique_ptr<Service> create(Config config, std::string& error);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  std::uint16_t port() const;
  // Accounts whose keys were issued by this start (empty when the data was already seeded).
  const std::vector<DemoAccount>& demo_accounts() const;
  // Serves until stop(); call from one thread only.
  void run();
  // Safe from any thread.
  void stop();

  struct Impl;

 private:
  explicit Service(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Fills an empty store with three people, channels, a direct message and some history.
class Store;
class Accounts;
// With `with_pending`, the demo also holds one person awaiting approval, with a key that the
// service refuses until an admin approves them.
std::vector<DemoAccount> seed_demo(Store& store, Accounts& accounts, std::int64_t now,
                                   bool with_pending = false);
std::vector<DemoAccount> reissue_demo_keys(Store& store, Accounts& accounts);

}  // namespace tindrel::svc
