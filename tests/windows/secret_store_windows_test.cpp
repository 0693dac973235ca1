// The credential store over the Windows Credential Manager, checked both through the store and
// through the Credential Manager's own calls, so the stored form is what other tools see.

// windows.h first, apart, so that sorting keeps it there: wincred.h builds on its types.
#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/credential_commands.hpp"
#include "lib/secret_store.hpp"

namespace tindrel {
namespace {

// Identifiers of this test only, so a developer's real entry is never touched.
constexpr std::string_view kTestIdentifier = "test.tindrel.windows";
// A second identifier, used to show that entries are not shared between identifiers.
constexpr std::string_view kOtherIdentifier = "test.tindrel.other";

struct CredentialFree {
  void operator()(CREDENTIALW* c) const { CredFree(c); }
};

// A null result means CredReadW failed, for example because no entry exists. The deleter frees the
// record with CredFree.
std::unique_ptr<CREDENTIALW, CredentialFree> read_raw(const wchar_t* target) {
  CREDENTIALW* raw = nullptr;
  if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &raw)) return nullptr;
  return std::unique_ptr<CREDENTIALW, CredentialFree>(raw);
}

// A trailing * in the filter matches any name. On failure, including no match at all, the count is
// 0.
DWORD count_credentials(const wchar_t* filter) {
  DWORD count = 0;
  CREDENTIALW** list = nullptr;
  if (!CredEnumerateW(filter, 0, &count, &list)) return 0;
  CredFree(list);
  return count;
}

// Writes a generic credential without the store, so a test can plant a blob the store did not
// write. ASSERT_TRUE here returns only from this helper.
void write_raw(const wchar_t* target, const void* bytes, DWORD size) {
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = const_cast<wchar_t*>(target);
  c.CredentialBlob = static_cast<BYTE*>(const_cast<void*>(bytes));
  c.CredentialBlobSize = size;
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(CredWriteW(&c, 0)) << GetLastError();
}

// Each test starts and ends with none of its targets present, so a failing test leaves nothing
// behind for the next one. A target is the identifier, a slash and the name.
class WindowsSecretStore : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const wchar_t* t : {L"test.tindrel.windows/td_apikey", L"test.tindrel.windows/td_other",
                             L"test.tindrel.other/td_apikey"}) {
      // The result is ignored: deleting a target that does not exist is expected.
      CredDeleteW(t, CRED_TYPE_GENERIC, 0);
    }
  }

  // Created when the fixture is constructed, which is before SetUp runs.
  std::unique_ptr<SecretStore> store = make_platform_secret_store(kTestIdentifier);
};

TEST_F(WindowsSecretStore, RoundTripAsAGenericCredentialWithUtf8Bytes) {
  // A name with no entry is a success holding an empty optional, not an error.
  auto absent = store->get("td_apikey");
  ASSERT_TRUE(absent.ok()) << absent.error().message;
  EXPECT_FALSE(absent.value().has_value());

  const std::string value = "k-\xc3\xa9\xe2\x82\xac-\xf0\x9f\x94\x91-0123456789";  // é € 🔑
  const Status set = store->set("td_apikey", value);
  ASSERT_TRUE(set.ok()) << set.error().message;

  const auto got = store->get("td_apikey");
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got.value(), value);

  // What the Credential Manager holds: the identifier and the name as the target, the UTF-8
  // bytes as the blob, kept on this machine.
  const auto raw = read_raw(L"test.tindrel.windows/td_apikey");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(raw->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(raw->CredentialBlob), raw->CredentialBlobSize),
      value);
}

TEST_F(WindowsSecretStore, OverwriteReplacesTheOneEntry) {
  ASSERT_TRUE(store->set("td_apikey", "first-key-value").ok());
  ASSERT_TRUE(store->set("td_apikey", "2nd").ok());
  const auto got = store->get("td_apikey");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), "2nd") << "a shorter value leaves nothing of the longer one";
  // The filter matches every entry of the identifier; two writes of one name must leave one entry.
  EXPECT_EQ(count_credentials(L"test.tindrel.windows/*"), 1u);
}

TEST_F(WindowsSecretStore, DeleteRemovesAndAbsentIsNoError) {
  const Status missing = store->remove("td_apikey");
  EXPECT_TRUE(missing.ok()) << missing.error().message;

  ASSERT_TRUE(store->set("td_apikey", "v").ok());
  ASSERT_TRUE(store->set("td_other", "w").ok());
  ASSERT_TRUE(store->remove("td_apikey").ok());
  const auto got = store->get("td_apikey");
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got.value().has_value());
  EXPECT_EQ(read_raw(L"test.tindrel.windows/td_apikey"), nullptr);
  EXPECT_EQ(store->get("td_other").value(), "w") << "other names are left alone";
  EXPECT_TRUE(store->remove("td_apikey").ok()) << "a second delete is no error either";
}

TEST_F(WindowsSecretStore, EntriesOfAnotherIdentifierAreNotSeen) {
  ASSERT_TRUE(store->set("td_apikey", "ours").ok());
  // A store for another identifier neither sees nor deletes this entry.
  const auto other = make_platform_secret_store(kOtherIdentifier);
  const auto got = other->get("td_apikey");
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got.value().has_value());
  ASSERT_TRUE(other->remove("td_apikey").ok());
  EXPECT_EQ(store->get("td_apikey").value(), "ours");
}

TEST_F(WindowsSecretStore, RefusalsComeBackAsStoreErrors) {
  // The Credential Manager keeps at most 2,560 bytes; the command layer allows 4,096.
  constexpr std::size_t kMaxBlob = 2560;
  const std::string too_long(kMaxBlob + 1, 'k');
  // One byte over the limit must fail with a "store" error naming the limit, and nothing may be
  // written.
  const Status set = store->set("td_apikey", too_long);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().kind, "store");
  EXPECT_NE(set.error().message.find("2560"), std::string::npos) << set.error().message;
  EXPECT_EQ(set.error().message.find("kkkk"), std::string::npos) << "no value in error texts";
  EXPECT_EQ(read_raw(L"test.tindrel.windows/td_apikey"), nullptr);
  // Exactly the limit is accepted.
  EXPECT_TRUE(store->set("td_apikey", std::string(kMaxBlob, 'k')).ok());

  // Entries that another program wrote as UTF-16 are no text of ours.
  for (const std::wstring_view wide : {L"key", L"k\u00e9y"}) {
    write_raw(L"test.tindrel.windows/td_apikey", wide.data(),
              static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
    // Both blobs must come back as a "store" error mentioning UTF-8, not as text.
    const auto got = store->get("td_apikey");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind, "store");
    EXPECT_NE(got.error().message.find("not UTF-8"), std::string::npos) << got.error().message;
  }
}

TEST_F(WindowsSecretStore, CredentialCommandsOverTheWindowsStore) {
  // Parses a command with its arguments, then runs it against the fixture's store. A parse failure
  // is reported, but value() is still used.
  const auto call = [&](const char* command, CommandArgs args) {
    const auto parsed = parse_credential_call(command, args);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    return execute_credential_call(parsed.value(), *store);
  };
  const auto text = [](const char* s) { return ArgValue::Text(s); };
  ASSERT_TRUE(call("set_secret", {{"name", text("td_apikey")}, {"value", text("abc")}}).ok());
  const auto got = call("get_secret", {{"name", text("td_apikey")}});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), "abc");
  ASSERT_TRUE(call("delete_secret", {{"name", text("td_apikey")}}).ok());
  // After delete_secret, get_secret succeeds with an empty optional.
  EXPECT_FALSE(call("get_secret", {{"name", text("td_apikey")}}).value().has_value());
}

}  // namespace
}  // namespace tindrel
