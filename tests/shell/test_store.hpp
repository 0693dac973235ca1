// Small stores for tests: compressed at test time with the packer's quality and window.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "lib/asset_store.hpp"

namespace tindrel::testing {

// Builds an AssetStore from (key, content) pairs by compressing each content with Brotli. Every
// store it returns points into this object's members, so the object must outlive them.
class MadeStore {
 public:
  explicit MadeStore(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [key, content] : files) {
      // The buffer gets 64 bytes beyond BrotliEncoderMaxCompressedSize. size goes in as the
      // capacity and comes back as the bytes written.
      std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 64);
      std::size_t size = out.size();
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            out.data());
      // Trimming to the written size keeps the stream exact, since the entry records
      // streams_.back().size().
      out.resize(size);
      keys_.push_back(key);
      streams_.push_back(std::move(out));
      entries_.push_back(
          AssetEntry{keys_.back(), streams_.back().data(), streams_.back().size(), content.size()});
    }
  }
  // The store views entries_, so it is valid only while this MadeStore lives and is not moved.
  AssetStore store() const { return AssetStore(entries_, {}); }

 private:
  std::deque<std::string> keys_;  // stable addresses for the entries' views
  // push_back on a deque never moves earlier elements, so each entry's pointer into its key and
  // stream stays valid as more are added.
  std::deque<std::vector<std::uint8_t>> streams_;
  std::vector<AssetEntry> entries_;
};

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tindrel::testing
