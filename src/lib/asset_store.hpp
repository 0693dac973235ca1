// The page assets compiled into the executable, and how a request of the web view is
// answered from them. Resolution and content-type choice are pure functions so that every
// hostile path can be checked by a table without a web view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

struct BrotliDecoderStateStruct;

namespace tindrel {

// One compressed file of the built page. The bytes live in read-only data.
struct AssetEntry {
  std::string_view key;      // request path, starts with "/", compared exactly
  const std::uint8_t* data;  // one Brotli stream
  std::size_t size;
  std::size_t original_size;  // lets the decoder fill one buffer of the right size
};

// Which lookup of the resolution order found the asset.
enum class Lookup {
  kExact,
  kHtmlSuffix,   // key + ".html"
  kIndexSuffix,  // key + "/index.html"
  kDocument,     // nothing matched: the page document
};

struct Resolved {
  std::string key;  // a key of the store
  Lookup lookup;
};

struct ServedAsset {
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::string key;
};

// Decodes one stored stream a piece at a time, as a reader asks for it: the reader holds the
// only decoded bytes. A stream that is corrupt, ends early or decodes to another length than
// the recorded one is an error, never a short or padded body.
class AssetDecoder {
 public:
  explicit AssetDecoder(const AssetEntry& entry);
  AssetDecoder(AssetDecoder&&) noexcept;
  AssetDecoder& operator=(AssetDecoder&&) noexcept;
  ~AssetDecoder();

  // The decoded length recorded in the store.
  std::size_t size() const { return size_; }
  // Decodes up to `limit` leading bytes ahead of the reader, so that what the content begins
  // with can be looked at; `read` hands them out first.
  Result<std::span<const std::uint8_t>> peek(std::size_t limit);
  // The next decoded bytes into `out`; 0 once the whole content has been read.
  Result<std::size_t> read(std::span<std::uint8_t> out);

 private:
  Result<std::size_t> decode(std::span<std::uint8_t> out);

  struct StateDeleter {
    void operator()(BrotliDecoderStateStruct* state) const;
  };
  std::unique_ptr<BrotliDecoderStateStruct, StateDeleter> state_;
  const std::uint8_t* next_in_;
  const std::uint8_t* end_in_;
  std::size_t size_;
  std::size_t decoded_ = 0;
  bool finished_ = false;
  std::vector<std::uint8_t> ahead_;  // peeked bytes not yet read
  std::size_t ahead_read_ = 0;
};

// A small value of references into read-only data; copying it copies three spans.
class AssetStore {
 public:
  // `entries` must be sorted by key; the generated table always is.
  AssetStore(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // Decompresses into a fresh buffer on every call; nothing is cached between calls.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }
  // Extra expressions for the document's inline scripts (none) followed by the script list.
  std::vector<std::string_view> script_hashes_for(std::string_view document_path) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
};

inline constexpr std::string_view kDocumentKey = "/index.html";

// Percent-decodes a path. Escapes that are not two hex digits stay as they are; byte
// sequences that are not UTF-8 become U+FFFD, so the result is always valid UTF-8.
std::string percent_decode_path(std::string_view path);

// The request path of the web view (still percent-encoded) to the key that answers it.
Resolved resolve_asset_path(const AssetStore& store, std::string_view request_path);

// For a path ending in ".svg" from the extension; otherwise from the leading bytes, and from
// the extension when the bytes say nothing or only "plain text".
std::string choose_content_type(std::string_view path, std::span<const std::uint8_t> content);

// The full answer to one request; nothing when even the page document is missing.
std::optional<ServedAsset> serve_asset(const AssetStore& store, std::string_view request_path);

// The answer to one request with its body still to be decoded, as the reader takes it.
struct StreamedAsset {
  AssetDecoder body;
  std::string content_type;
  std::string key;
};

// As `serve_asset`, decoding only the leading bytes that choose the content type. An error
// when even the page document is missing or those bytes do not decode.
Result<StreamedAsset> stream_asset(const AssetStore& store, std::string_view request_path);

// For a URI of the asset origin ("scheme://host/path?query#fragment") its encoded path;
// nothing when the URI names another scheme or host.
std::optional<std::string> asset_request_path(std::string_view uri, std::string_view origin);

// "scheme://host[:port]" of an absolute URI, lower-cased; empty when it has none.
std::string origin_of(std::string_view uri);

}  // namespace tindrel
