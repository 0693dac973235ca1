// Asset figures of the shell: page sizes raw and Brotli beside the reference build, and the
// cost of serving an asset against a bare Brotli decode of the same stream.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/embedded_assets.hpp"

namespace {

using Clock = std::chrono::steady_clock;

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

template <typename F>
double time_ns(F&& f, int iterations) {
  const auto t0 = Clock::now();
  for (int i = 0; i < iterations; ++i) f();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / iterations;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const tindrel::AssetStore store = tindrel::generated::embedded_asset_store();
  const auto* script = entry_ending(store, ".js");
  const auto* style = entry_ending(store, ".css");
  size_line("script", script, 159198, 46840);
  size_line("stylesheet", style, 46014, 7182);
  if (script == nullptr) return 1;

  // Interleaved rounds; the figure is the median of the per-round ratios.
  const std::string key(script->key);
  std::size_t sink = 0;
  std::vector<double> ratios, serve_ns, bare_ns;
  for (int round = 0; round < 21; ++round) {
    const double served =
        time_ns([&] { sink += tindrel::serve_asset(store, key)->body.size(); }, 40);
    const double bare = time_ns(
        [&] {
          std::vector<std::uint8_t> out(script->original_size);
          std::size_t size = out.size();
          BrotliDecoderDecompress(script->size, script->data, &size, out.data());
          sink += size;
        },
        40);
    ratios.push_back(served / bare);
    serve_ns.push_back(served);
    bare_ns.push_back(bare);
  }
  std::printf(
      "serving the script %.0f us, bare Brotli decode %.0f us: ratio %.3f (median of %zu)\n",
      median(serve_ns) / 1000, median(bare_ns) / 1000, median(ratios), ratios.size());
  return sink == 0 ? 1 : 0;
}
