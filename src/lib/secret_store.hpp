// The operating system's credential store, one entry per secret name, told apart from other
// programs' entries by the application identifier. One implementation file per platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tindrel {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Nothing (not an error) when no entry of that name exists.
  virtual Result<std::optional<std::string>> get(const std::string& name) = 0;
  virtual Status set(const std::string& name, const std::string& value) = 0;
  // Removing an absent entry succeeds.
  virtual Status remove(const std::string& name) = 0;
};

std::unique_ptr<SecretStore> make_platform_secret_store(std::string_view identifier);

}  // namespace tindrel
