/*
 * Turns a page command and its named arguments into a checked CredentialCall, then carries it out
 * against a SecretStore. parse_credential_call refuses unknown or repeated argument keys before
 * looking at values, checks the name against the td_ rule, and for set_secret checks the value's
 * length and NUL bytes. execute_credential_call only dispatches the parsed op and checks nothing
 * itself, so parsing must come first.
 */
#include "lib/credential_commands.hpp"

#include <algorithm>
#include <array>

namespace tindrel {
namespace {

constexpr std::string_view kNamePrefix = "td_";

Error argument_error(std::string message) {
  return Error{"arguments", std::move(message)};
}

// Overlong forms, surrogates and code points past U+10FFFF are refused by narrowing the range
// allowed for the second byte, while later continuation bytes must be 80 to BF; for example E0 80
// 80 fails because 80 is below A0, and ED A0 80 fails because A0 is above 9F.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = b(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Checking the length first keeps the index reads inside the string when a sequence is cut off
    // at the end.
    if (i + len > s.size() || b(i + 1) < lo || b(i + 1) > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (b(i + k) < 0x80 || b(i + k) > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

const ArgValue* find_arg(const CommandArgs& args, std::string_view key) {
  const auto it =
      std::find_if(args.begin(), args.end(), [&](const auto& a) { return a.first == key; });
  return it == args.end() ? nullptr : &it->second;
}

Result<std::string> text_arg(const CommandArgs& args, std::string_view key) {
  const ArgValue* arg = find_arg(args, key);
  if (arg == nullptr) return argument_error("missing argument \"" + std::string(key) + "\"");
  if (arg->kind == ArgValue::Kind::kOther) {
    return argument_error("argument \"" + std::string(key) + "\" must be text");
  }
  if (arg->kind == ArgValue::Kind::kBrokenText || !valid_utf8(arg->text)) {
    return argument_error("argument \"" + std::string(key) + "\" is not valid text");
  }
  return arg->text;
}

Result<std::string> secret_name(const CommandArgs& args) {
  Result<std::string> name = text_arg(args, "name");
  if (!name) return name;
  const std::string& n = name.value();
  if (n.size() > kMaxSecretNameBytes) {
    return argument_error("secret name is longer than " + std::to_string(kMaxSecretNameBytes) +
                          " bytes");
  }
  const bool charset_ok = std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  // A name that is only "td_" is refused, since nothing follows the prefix; the length check above
  // caps the name at 64 bytes.
  if (!n.starts_with(kNamePrefix) || n.size() == kNamePrefix.size() || !charset_ok) {
    return argument_error("secret name must start with \"td_\" and hold only a-z, 0-9 and _");
  }
  return name;
}

}  // namespace

bool is_credential_command(std::string_view command) {
  return command == "get_secret" || command == "set_secret" || command == "delete_secret";
}

Result<CredentialCall> parse_credential_call(std::string_view command, const CommandArgs& args) {
  if (!is_credential_command(command)) return Error{"command", "unknown command"};
  const bool is_set = command == "set_secret";
  // Arguments the command does not take are refused, so a caller's mistake shows at once.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& key = args[i].first;
    // With only name (and value for set_secret) allowed, any extra entry is either unexpected or a
    // repeat, so this loop returns by the third entry at the latest.
    if (key != "name" && !(is_set && key == "value")) return argument_error("unexpected argument");
    for (std::size_t j = 0; j < i; ++j) {
      if (args[j].first == key) return argument_error("repeated argument");
    }
  }
  Result<std::string> name = secret_name(args);
  if (!name) return name.error();
  // get and delete leave the value empty; only set reads value, so a missing value for set_secret
  // is reported after the name has passed.
  if (command == "get_secret") return CredentialCall{SecretOp::kGet, std::move(name.value()), {}};
  if (command == "delete_secret") {
    return CredentialCall{SecretOp::kDelete, std::move(name.value()), {}};
  }
  Result<std::string> value = text_arg(args, "value");
  if (!value) return value.error();
  if (value.value().size() > kMaxSecretValueBytes) {
    return argument_error("secret value is longer than " + std::to_string(kMaxSecretValueBytes) +
                          " bytes");
  }
  // The store keeps C strings: a NUL would silently cut the value short.
  if (value.value().find('\0') != std::string::npos) {
    return argument_error("secret value contains a NUL character");
  }
  return CredentialCall{SecretOp::kSet, std::move(name.value()), std::move(value.value())};
}

Result<std::optional<std::string>> execute_credential_call(const CredentialCall& call,
                                                           SecretStore& store) {
  switch (call.op) {
    case SecretOp::kGet:
      // The store's answer passes through as it is, including nothing for an absent secret.
      return store.get(call.name);
    case SecretOp::kSet: {
      Status done = store.set(call.name, call.value);
      if (!done) return done.error();
      return std::optional<std::string>{};
    }
    case SecretOp::kDelete: {
      Status done = store.remove(call.name);
      if (!done) return done.error();
      return std::optional<std::string>{};
    }
  }
  // Reached only if op holds a value outside the three enumerators.
  return Error{"command", "unknown command"};
}

}  // namespace tindrel
