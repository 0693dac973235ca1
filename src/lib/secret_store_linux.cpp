// Secret Service (libsecret): one password item per secret name, under a schema named after
// the application identifier so other programs' items never match.
#include <libsecret/secret.h>

#include <memory>

#include "lib/secret_store.hpp"

namespace tindrel {
namespace {

// These deleters let unique_ptr free libsecret's errors and returned passwords on every return
// path.
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretFree {
  void operator()(gchar* s) const { secret_password_free(s); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

// Takes ownership of raw. A null raw still produces an error, with a generic message in place of
// the library's.
Error store_error(GError* raw) {
  ErrorPtr error(raw);
  return Error{"store", std::string("credential store: ") +
                            (error ? error->message : "the operation failed")};
}

class LinuxSecretStore final : public SecretStore {
 public:
  // schema_.name points into schema_name_, which is initialised first; the object must outlive
  // every use of schema_. The attribute list ends with an entry whose name is null.
  explicit LinuxSecretStore(std::string_view identifier) : schema_name_(identifier) {
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<std::string>> get(const std::string& name) override {
    GError* error = nullptr;
    SecretPtr value(
        secret_password_lookup_sync(&schema_, nullptr, &error, "name", name.c_str(), nullptr));
    if (error != nullptr) return store_error(error);
    // A null result with no error means there is no item: an empty optional, not an error.
    if (!value) return std::optional<std::string>{};
    return std::optional<std::string>{std::string(value.get())};
  }

  Status set(const std::string& name, const std::string& value) override {
    GError* error = nullptr;
    // The label is only for display: the name "token" gives "Tindrel token".
    const std::string label = "Tindrel " + name;
    const gboolean stored =
        secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
    // Both the return flag and the error are checked, so a false return with no error still fails.
    if (!stored || error != nullptr) return store_error(error);
    return Done{};
  }

  Status remove(const std::string& name) override {
    GError* error = nullptr;
    // The boolean result is ignored and only the error counts, so clearing an absent item
    // succeeds.
    secret_password_clear_sync(&schema_, nullptr, &error, "name", name.c_str(), nullptr);
    if (error != nullptr) return store_error(error);
    return Done{};
  }

 private:
  std::string schema_name_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<SecretStore> make_platform_secret_store(std::string_view identifier) {
  return std::make_unique<LinuxSecretStore>(identifier);
}

}  // namespace tindrel
