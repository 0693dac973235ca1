// The three page-to-host credential commands. Arguments are checked here, before anything
// reaches the credential store; values are never written to any log.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.hpp"
#include "lib/secret_store.hpp"

namespace tindrel {

inline constexpr std::size_t kMaxSecretNameBytes = 64;
inline constexpr std::size_t kMaxSecretValueBytes = 4096;

// One argument as the bridge received it from the page.
struct ArgValue {
  // kBrokenText: page text holding a lone surrogate, which has no UTF-8 form.
  enum class Kind { kText, kBrokenText, kOther } kind = Kind::kText;
  std::string text;  // only for kText

  static ArgValue Text(std::string s) { return ArgValue{Kind::kText, std::move(s)}; }
  static ArgValue BrokenText() { return ArgValue{Kind::kBrokenText, {}}; }
  static ArgValue Other() { return ArgValue{Kind::kOther, {}}; }
};
using CommandArgs = std::vector<std::pair<std::string, ArgValue>>;

enum class SecretOp { kGet, kSet, kDelete };

struct CredentialCall {
  SecretOp op;
  std::string name;
  std::string value;  // only for kSet
};

bool is_credential_command(std::string_view command);

// Error kinds: "command" (not one of the three), "arguments" (missing, extra, wrong type,
// too long, outside the "td_" namespace).
Result<CredentialCall> parse_credential_call(std::string_view command, const CommandArgs& args);

// The command's result: the value for get_secret (nothing when absent), nothing otherwise.
// Error kind "store" when the credential store fails.
Result<std::optional<std::string>> execute_credential_call(const CredentialCall& call,
                                                           SecretStore& store);

}  // namespace tindrel
