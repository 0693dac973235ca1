// Windows Credential Manager: one generic credential of the current user per secret name. The
// target name is "<application identifier>/<secret name>", so other programs' credentials never
// match; the value is stored as its UTF-8 bytes.

// windows.h first, apart, so that sorting keeps it there: wincred.h builds on its types.
#include <windows.h>

#include <wincred.h>

#include <memory>

#include "lib/secret_store.hpp"
#include "lib/text_windows.hpp"

namespace tindrel {
namespace {

struct CredentialFree {
  void operator()(CREDENTIALW* c) const {
    // The value stays in freed memory no longer than it must.
    if (c->CredentialBlob != nullptr) SecureZeroMemory(c->CredentialBlob, c->CredentialBlobSize);
    CredFree(c);
  }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialFree>;

// Erases its bytes before giving the memory back.
class SecretBytes {
 public:
  explicit SecretBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { SecureZeroMemory(bytes_.data(), bytes_.size()); }
  std::string& get() { return bytes_; }

 private:
  std::string bytes_;
};

Error store_error(std::string_view what, DWORD code) {
  return Error{"store",
               "credential store: " + std::string(what) + ": " + win::system_error_text(code)};
}

// The system has taken 5 * 512 bytes since Windows 7; some headers still say 512.
constexpr std::size_t kMaxBlobBytes = 5 * 512;

// What `set` writes: UTF-8 without NUL characters.
bool is_our_text(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && win::to_utf16(bytes).has_value();
}

class WindowsSecretStore final : public SecretStore {
 public:
  explicit WindowsSecretStore(std::string_view identifier) : identifier_(identifier) {}

  Result<std::optional<std::string>> get(const std::string& name) override {
    Result<std::wstring> target = target_for(name);
    if (!target) return target.error();
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target.value().c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return std::optional<std::string>{};
      return store_error("reading failed", code);
    }
    const CredentialPtr credential(raw);
    std::string value(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    // Another program may have written the entry as UTF-16 or as bytes; that is no text of ours.
    if (!is_our_text(value)) {
      SecretBytes wipe(std::move(value));
      return Error{"store", "credential store: the stored value is not UTF-8 text"};
    }
    return std::optional<std::string>{std::move(value)};
  }

  Status set(const std::string& name, const std::string& value) override {
    Result<std::wstring> target = target_for(name);
    if (!target) return target.error();
    if (value.size() > kMaxBlobBytes) {
      return Error{"store", "credential store: the value is longer than " +
                                std::to_string(kMaxBlobBytes) +
                                " bytes, the most a Windows credential holds"};
    }
    std::optional<std::wstring> user = win::to_utf16(name);
    if (!user) return Error{"store", "credential store: the secret name is not UTF-8 text"};
    SecretBytes blob(value);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.value().data();
    credential.UserName = user->data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.get().size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.get().data());
    // Kept for this user on this machine across log-ons, never roamed to other machines.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) return store_error("writing failed", GetLastError());
    return Done{};
  }

  Status remove(const std::string& name) override {
    Result<std::wstring> target = target_for(name);
    if (!target) return target.error();
    if (!CredDeleteW(target.value().c_str(), CRED_TYPE_GENERIC, 0)) {
      const DWORD code = GetLastError();
      if (code != ERROR_NOT_FOUND) return store_error("deleting failed", code);
    }
    return Done{};
  }

 private:
  Result<std::wstring> target_for(const std::string& name) const {
    std::optional<std::wstring> target = win::to_utf16(identifier_ + "/" + name);
    if (!target) return Error{"store", "credential store: the secret name is not UTF-8 text"};
    if (target->size() >= CRED_MAX_GENERIC_TARGET_NAME_LENGTH) {
      return Error{"store", "credential store: the secret name is too long"};
    }
    return std::move(*target);
  }

  std::string identifier_;
};

}  // namespace

std::unique_ptr<SecretStore> make_platform_secret_store(std::string_view identifier) {
  return std::make_unique<WindowsSecretStore>(identifier);
}

}  // namespace tindrel
