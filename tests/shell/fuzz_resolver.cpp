// libFuzzer target: any request path resolves to an asset of the store and is served.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/asset_store.hpp"
#include "lib/embedded_assets.hpp"

// Each input is taken as a request path exactly as given: any bytes and any length, including
// empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once per process as a function-local static, so every input is checked against the same
  // embedded store.
  static const tindrel::AssetStore store = tindrel::generated::embedded_asset_store();
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const tindrel::Resolved resolved = tindrel::resolve_asset_path(store, path);
  // Whatever the path, resolution must land on an entry of the store; std::abort makes libFuzzer
  // keep the input as a crash.
  if (store.find(resolved.key) == nullptr) std::abort();
  const auto served = tindrel::serve_asset(store, path);
  // Serving must agree with resolution on the key and always give a content type.
  if (!served || served->key != resolved.key || served->content_type.empty()) std::abort();
  (void)tindrel::asset_request_path(path, "tindrel://tindrel.localhost");
  (void)tindrel::origin_of(path);
  return 0;
}
