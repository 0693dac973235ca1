// Asset figures of the shell: page sizes raw and Brotli beside the reference build. What
// serving them costs is measured in a web view (serve_bench.cpp).
#include <cstdio>
#include <string_view>

#include "lib/embedded_assets.hpp"

namespace {

const tindrel::AssetEntry* entry_ending(const tindrel::AssetStore& store, std::string_view ext) {
  for (const auto& e : store.entries()) {
    if (e.key.starts_with("/assets/index-") && e.key.ends_with(ext)) return &e;
  }
  return nullptr;
}

void size_line(const char* what, const tindrel::AssetEntry* e, double ref_raw, double ref_br) {
  if (e == nullptr) {
    std::printf("%-10s missing from the store\n", what);
    return;
  }
  std::printf("%-10s raw %8zu B (%.2fx reference %.0f)   brotli %7zu B (%.2fx reference %.0f)\n",
              what, e->original_size, e->original_size / ref_raw, ref_raw, e->size,
              e->size / ref_br, ref_br);
}

}  // namespace

int main() {
  const tindrel::AssetStore store = tindrel::generated::embedded_asset_store();
  const auto* script = entry_ending(store, ".js");
  const auto* style = entry_ending(store, ".css");
  size_line("script", script, 159198, 46840);
  size_line("stylesheet", style, 46014, 7182);
  return script == nullptr ? 1 : 0;
}
