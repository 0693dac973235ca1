/*
 * Tests the layer between page commands and the credential store. parse_credential_call checks the
 * command name and every argument, and returns either a call or an error with a kind and a
 * message. execute_credential_call runs a parsed call against a SecretStore. MemoryStore keeps
 * entries in a map the tests can read directly, and its broken switch makes every operation fail,
 * so each path can be reached without a real keyring.
 */
#include "lib/credential_commands.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tindrel {
namespace {

// The credential store as a map, with a switch that makes every operation fail.
class MemoryStore final : public SecretStore {
 public:
  // An absent name gives an empty optional, which is success and not an error.
  Result<std::optional<std::string>> get(const std::string& name) override {
    ++reads;
    if (broken) return Error{"store", "credential store: locked"};
    const auto it = entries.find(name);
    if (it == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  Status set(const std::string& name, const std::string& value) override {
    if (broken) return Error{"store", "credential store: locked"};
    entries[name] = value;
    return Done{};
  }
  // Erasing a missing key does nothing, so removing an absent name succeeds.
  Status remove(const std::string& name) override {
    if (broken) return Error{"store", "credential store: locked"};
    entries.erase(name);
    return Done{};
  }
  std::map<std::string, std::string> entries;
  bool broken = false;
  int reads = 0;
};

// Arguments go into a list in order, and repeats are kept, which lets the repeated-argument case
// be built.
CommandArgs text_args(std::initializer_list<std::pair<const char*, const char*>> list) {
  CommandArgs args;
  for (const auto& [k, v] : list) args.emplace_back(k, ArgValue::Text(v));
  return args;
}

struct RefusedCase {
  const char* name;
  std::string command;
  CommandArgs args;
  const char* kind;
  const char* message_part;
};

TEST(CredentialCommands, RefusesMalformedCalls) {
  // The prefix plus kMaxSecretNameBytes characters is over the limit whether or not the limit
  // counts the prefix.
  const std::string long_name = "td_" + std::string(kMaxSecretNameBytes, 'a');
  // One byte more than the value limit.
  const std::string long_value(kMaxSecretValueBytes + 1, 'k');
  // Each case gives the error kind expected and a piece of its message; the empty piece in the
  // letter-case case matches any message, so only the kind is checked there.
  const RefusedCase cases[] = {
      {"unknown command", "read_file", text_args({{"name", "td_apikey"}}), "command", "unknown"},
      {"command in other case", "GET_SECRET", text_args({{"name", "td_apikey"}}), "command", ""},
      {"no name", "get_secret", {}, "arguments", "missing argument \"name\""},
      {"name not text", "get_secret", {{"name", ArgValue::Other()}}, "arguments", "must be text"},
      {"name outside td_", "get_secret", text_args({{"name", "apikey"}}), "arguments", "td_"},
      {"bare prefix", "get_secret", text_args({{"name", "td_"}}), "arguments", "td_"},
      {"upper case name", "get_secret", text_args({{"name", "td_ApiKey"}}), "arguments", "td_"},
      {"path in name", "delete_secret", text_args({{"name", "td_../x"}}), "arguments", "td_"},
      {"name too long", "get_secret", text_args({{"name", long_name.c_str()}}), "arguments",
       "longer than 64"},
      {"no value", "set_secret", text_args({{"name", "td_apikey"}}), "arguments",
       "missing argument \"value\""},
      {"value not text",
       "set_secret",
       {{"name", ArgValue::Text("td_apikey")}, {"value", ArgValue::Other()}},
       "arguments",
       "must be text"},
      {"value too long", "set_secret",
       text_args({{"name", "td_apikey"}, {"value", long_value.c_str()}}), "arguments",
       "longer than 4096"},
      {"value with NUL",
       "set_secret",
       {{"name", ArgValue::Text("td_apikey")}, {"value", ArgValue::Text(std::string("ab\0cd", 5))}},
       "arguments",
       "NUL"},
      {"value not UTF-8", "set_secret", text_args({{"name", "td_apikey"}, {"value", "\xff\xfe"}}),
       "arguments", "not valid text"},
      {"name with a lone surrogate",
       "get_secret",
       {{"name", ArgValue::BrokenText()}},
       "arguments",
       "not valid text"},
      {"value with a lone surrogate",
       "set_secret",
       {{"name", ArgValue::Text("td_apikey")}, {"value", ArgValue::BrokenText()}},
       "arguments",
       "not valid text"},
      {"extra argument", "get_secret", text_args({{"name", "td_apikey"}, {"value", "x"}}),
       "arguments", "unexpected"},
      {"repeated argument", "get_secret", text_args({{"name", "td_a"}, {"name", "td_b"}}),
       "arguments", "repeated"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_credential_call(c.command, c.args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().kind, c.kind);
    EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos)
        << parsed.error().message;
  }
}

TEST(CredentialCommands, ErrorTextsNeverCarryTheValue) {
  // "SECRET-" puts the value 7 bytes over the limit; the refusal must not echo any part of it.
  const std::string value = "SECRET-" + std::string(kMaxSecretValueBytes, 'v');
  const auto parsed = parse_credential_call(
      "set_secret", text_args({{"name", "td_apikey"}, {"value", value.c_str()}}));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message.find("SECRET-"), std::string::npos);
}

TEST(CredentialCommands, RoundTripThroughTheStore) {
  MemoryStore store;
  // Parses the command and then runs it on the map store.
  const auto run = [&](const char* command, CommandArgs args) {
    const auto parsed = parse_credential_call(command, args);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    return execute_credential_call(parsed.value(), store);
  };
  auto got = run("get_secret", text_args({{"name", "td_apikey"}}));
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got.value().has_value());

  // "k-" (2 bytes), "é" (2 bytes) and "-" (1 byte) make 5, so the value is exactly at the limit;
  // it must pass, which shows the limit counts bytes and is inclusive.
  const std::string value = "k-\xc3\xa9-" + std::string(kMaxSecretValueBytes - 5, 'x');
  ASSERT_EQ(value.size(), kMaxSecretValueBytes);
  auto set = run("set_secret", text_args({{"name", "td_apikey"}, {"value", value.c_str()}}));
  ASSERT_TRUE(set.ok());
  // A successful set returns no value.
  EXPECT_FALSE(set.value().has_value());
  EXPECT_EQ(store.entries.at("td_apikey"), value);

  got = run("get_secret", text_args({{"name", "td_apikey"}}));
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), value);

  // Setting an existing name overwrites it.
  ASSERT_TRUE(run("set_secret", text_args({{"name", "td_apikey"}, {"value", "second"}})).ok());
  EXPECT_EQ(store.entries.at("td_apikey"), "second");

  ASSERT_TRUE(run("delete_secret", text_args({{"name", "td_apikey"}})).ok());
  EXPECT_TRUE(store.entries.empty());
  // Deleting a name that is not there still succeeds.
  EXPECT_TRUE(run("delete_secret", text_args({{"name", "td_apikey"}})).ok())
      << "absent is no error";
}

TEST(CredentialCommands, StoreFailuresComeBackAsText) {
  MemoryStore store;
  store.broken = true;
  // Each command is checked with valid arguments, so only the store can fail.
  for (const auto& [command, args] : std::vector<std::pair<const char*, CommandArgs>>{
           {"get_secret", text_args({{"name", "td_apikey"}})},
           {"set_secret", text_args({{"name", "td_apikey"}, {"value", "v"}})},
           {"delete_secret", text_args({{"name", "td_apikey"}})}}) {
    SCOPED_TRACE(command);
    const auto parsed = parse_credential_call(command, args);
    ASSERT_TRUE(parsed.ok());
    const auto result = execute_credential_call(parsed.value(), store);
    ASSERT_FALSE(result.ok());
    // The store's error kind and message must come back unchanged.
    EXPECT_EQ(result.error().kind, "store");
    EXPECT_EQ(result.error().message, "credential store: locked");
  }
}

}  // namespace
}  // namespace tindrel
