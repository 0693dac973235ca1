// Asset figures of the shell: the page's script sizes raw and Brotli beside their targets and
// the stylesheets beside the reference build. What serving them costs is measured in a web view
// (serve_bench.cpp).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/embedded_assets.hpp"

namespace {

// Size targets of the page's scripts, in bytes.
constexpr std::size_t kFirstScriptRaw = 100'000;
constexpr std::size_t kFirstScriptBrotli = 35'000;
constexpr std::size_t kAllScriptsRaw = 160'000;

const char* verdict(std::size_t value, std::size_t target) {
  return value <= target ? "met" : "NOT met";
}

bool is_script(std::string_view key) {
  return key.ends_with(".js") || key.ends_with(".mjs");
}

// The script the page document loads itself; the others are chunks it imports later.
const tindrel::AssetEntry* first_script(const tindrel::AssetStore& store) {
  const auto doc = store.get(tindrel::kDocumentKey);
  if (!doc) return nullptr;
  const std::string_view html(reinterpret_cast<const char*>(doc->data()), doc->size());
  for (std::size_t at = html.find("<script"); at != std::string_view::npos;
       at = html.find("<script", at + 1)) {
    const std::size_t end = html.find('>', at);
    const std::size_t src = html.find("src=\"", at);
    if (end == std::string_view::npos || src == std::string_view::npos || src > end) continue;
    const std::size_t begin = src + 5;
    const std::size_t close = html.find('"', begin);
    if (close == std::string_view::npos) break;
    if (const auto* e = store.find(html.substr(begin, close - begin)); e && is_script(e->key))
      return e;
  }
  return nullptr;
}

bool is_stylesheet(std::string_view key) {
  return key.starts_with("/assets/") && key.ends_with(".css");
}

// The stylesheet the page document links; the views after login link their own later.
const tindrel::AssetEntry* document_stylesheet(const tindrel::AssetStore& store) {
  for (const auto& e : store.entries()) {
    if (is_stylesheet(e.key) && e.key.starts_with("/assets/index-")) return &e;
  }
  return nullptr;
}

}  // namespace

int main() {
  const tindrel::AssetStore store = tindrel::generated::embedded_asset_store();
  const auto* script = first_script(store);
  if (script == nullptr) {
    std::printf("first script: none named by the page document\n");
    return 1;
  }
  std::printf("first script %s: raw %zu B (target <= %zu: %s), brotli %zu B (target <= %zu: %s)\n",
              std::string(script->key).c_str(), script->original_size, kFirstScriptRaw,
              verdict(script->original_size, kFirstScriptRaw), script->size, kFirstScriptBrotli,
              verdict(script->size, kFirstScriptBrotli));
  std::size_t all_raw = 0, all_brotli = 0, count = 0;
  for (const auto& e : store.entries()) {
    if (!is_script(e.key)) continue;
    all_raw += e.original_size;
    all_brotli += e.size;
    ++count;
  }
  std::printf(
      "all scripts (%zu): raw %zu B (target <= %zu: %s; reference build 159198), brotli %zu B\n",
      count, all_raw, kAllScriptsRaw, verdict(all_raw, kAllScriptsRaw), all_brotli);
  std::size_t css_raw = 0, css_brotli = 0;
  for (const auto& e : store.entries()) {
    if (!is_stylesheet(e.key)) continue;
    css_raw += e.original_size;
    css_brotli += e.size;
  }
  std::printf(
      "all stylesheets: raw %zu B (%.2fx reference 46014), brotli %zu B (%.2fx reference 7182)\n",
      css_raw, css_raw / 46014.0, css_brotli, css_brotli / 7182.0);
  if (const auto* css = document_stylesheet(store)) {
    std::printf("  linked by the document: raw %zu B, brotli %zu B\n", css->original_size,
                css->size);
  }

  return 0;
}
