/*
 * Serves the page's files from a sorted table of Brotli-compressed entries. A request path is
 * percent-decoded, made valid UTF-8 and mapped to a key, with ".html", "/index.html" and finally
 * the page document as fallbacks. serve_asset decompresses a whole entry at once, while
 * stream_asset wraps it in an AssetDecoder that decodes on demand; both pick the content type from
 * the leading bytes and the key's extension. AssetDecoder keeps what peek decoded ahead so later
 * reads hand it out before decoding more. The URI helpers cut a request URI down to its path under
 * an origin, or to its lowercased origin.
 */
#include "lib/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace tindrel {
namespace {

// Returns -1 for anything that is not an ASCII hex digit, which percent_decode_path treats as no
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // Requires i < s.size(). Continuation bytes, 0xC0, 0xC1 and lead bytes above 0xF4 give 0.
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed, so a lone lead byte at the end gives
  // 0.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

// Folds case byte by byte through std::tolower, so multi-byte characters only match exactly.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The first row whose extension ends the path wins, ignoring case; a ".mjs" path already matches
// the ".js" row, with the same type. An empty view means no row matched.
std::string_view extension_type(std::string_view path) {
  struct Row {
    std::string_view ext, type;
  };
  static constexpr std::array<Row, 17> kTable{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".xml", "text/xml"},
  }};
  for (const Row& row : kTable) {
    if (ends_with_ci(path, row.ext)) return row.type;
  }
  return {};
}

// How many leading bytes the content type is chosen from.
constexpr std::size_t kSniffLength = 512;

enum class Sniffed { kUnknown, kPlainText, kType };

// Recognises what the leading bytes say for certain; text that is not markup is only
// "plain text", which the caller refines by the extension.
Sniffed sniff(std::span<const std::uint8_t> content, std::string& type) {
  // Only the first kSniffLength bytes are looked at, both for signatures and for the binary-byte
  // scan.
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()),
                               std::min(content.size(), kSniffLength));
  struct Magic {
    std::string_view prefix, type;
  };
  static constexpr std::array<Magic, 10> kMagic{{
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {std::string_view("\x00"
                        "asm",
                        4),
       "application/wasm"},
      {"%PDF-", "application/pdf"},
      {"OggS\x00", "application/ogg"},
  }};
  for (const Magic& m : kMagic) {
    if (bytes.starts_with(m.prefix)) {
      type = m.type;
      return Sniffed::kType;
    }
  }
  // The second marker sits at offset 8, so at least 12 bytes must be present.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    type = "image/webp";
    return Sniffed::kType;
  }

  // That three-byte prefix and leading whitespace are skipped before looking for markup.
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto first = text.find_first_not_of(" \t\n\r\f");
  const std::string_view lead = first == std::string_view::npos ? "" : text.substr(first);
  static constexpr std::array<std::string_view, 8> kHtmlTags{
      "<!doctype html", "<html", "<head", "<body", "<script", "<title", "<div", "<p"};
  // A tag matches only when a space or '>' follows it, so "<pre>" does not count as "<p", and text
  // ending right after a tag matches nothing.
  for (std::string_view tag : kHtmlTags) {
    if (starts_with_ci(lead, tag) && lead.size() > tag.size() &&
        (lead[tag.size()] == ' ' || lead[tag.size()] == '>')) {
      type = "text/html";
      return Sniffed::kType;
    }
  }
  if (lead.starts_with("<!--")) {
    type = "text/html";
    return Sniffed::kType;
  }
  if (lead.starts_with("<?xml")) {
    type = "text/xml";
    return Sniffed::kType;
  }
  // Any control byte other than tab, line feed, form feed, carriage return and escape marks the
  // content as binary; otherwise it is plain text for the caller to refine.
  for (unsigned char c : bytes) {
    const bool binary =
        c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
    if (binary) return Sniffed::kUnknown;
  }
  return Sniffed::kPlainText;
}

}  // namespace

// lower_bound needs entries_ sorted by key; a missing key gives nullptr.
const AssetEntry* AssetStore::find(std::string_view key) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

// Decompresses the whole entry in one call into a buffer of the recorded original size; a decode
// failure or any other length gives nullopt, the same as a missing key.
std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out(entry->original_size);
  std::size_t decoded = out.size();
  if (BrotliDecoderDecompress(entry->size, entry->data, &decoded, out.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != out.size()) {
    return std::nullopt;
  }
  return out;
}

void AssetDecoder::StateDeleter::operator()(BrotliDecoderStateStruct* state) const {
  BrotliDecoderDestroyInstance(state);
}

// state_ is null when the decoder cannot be created; decode reports that on first use instead of
// the constructor failing.
AssetDecoder::AssetDecoder(const AssetEntry& entry)
    : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)),
      next_in_(entry.data),
      end_in_(entry.data + entry.size),
      size_(entry.original_size) {}

AssetDecoder::AssetDecoder(AssetDecoder&&) noexcept = default;
AssetDecoder& AssetDecoder::operator=(AssetDecoder&&) noexcept = default;
AssetDecoder::~AssetDecoder() = default;

Result<std::size_t> AssetDecoder::decode(std::span<std::uint8_t> out) {
  // Empty output or a finished stream returns 0 without touching the decoder.
  if (out.empty() || finished_) return std::size_t{0};
  if (!state_) return Error{"memory", "no Brotli decoder could be created"};
  std::uint8_t* next_out = out.data();
  std::size_t avail_out = out.size();
  // The decoder hands out what it has only when its window fills or its input runs dry, and
  // the window holds a whole asset. So the input goes in by slices of about a quarter of
  // what is asked for: each call decodes little more than it returns. It returns what was
  // asked for unless the asset ends first (see `read`).
  while (avail_out > 0) {
    const auto left = static_cast<std::size_t>(end_in_ - next_in_);
    // Example: a 64 KiB request feeds 16 KiB of input per pass, a 100-byte request still 256
    // bytes, and never more than is left.
    std::size_t avail_in = std::min(left, std::max<std::size_t>(out.size() / 4, 256));
    const std::size_t given = avail_in;
    const std::size_t room = avail_out;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state_.get(), &avail_in, &next_in_, &avail_out, &next_out, nullptr);
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      return Error{"corrupt",
                   std::string("the stored asset does not decode: ") +
                       BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_.get()))};
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      finished_ = true;
      break;
    }
    // All remaining input was given and the decoder still wants more, so the stored stream is cut
    // short.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && given == left) {
      return Error{"truncated", "the stored asset ends before its stream does"};
    }
    // A pass that neither produced output nor took input would repeat without end, so it is an
    // error.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && avail_out == room &&
        avail_in == given) {
      return Error{"corrupt", "the stored asset's stream gives nothing more before its end"};
    }
  }
  const std::size_t produced = out.size() - avail_out;
  decoded_ += produced;
  // Decoding more than the recorded size fails as soon as it happens; decoding less fails only
  // once the stream has finished.
  if (decoded_ > size_ || (finished_ && decoded_ != size_)) {
    return Error{"length", "the stored asset decodes to " + std::to_string(decoded_) +
                               (finished_ ? "" : " or more") + " bytes, not the recorded " +
                               std::to_string(size_)};
  }
  return produced;
}

// Decodes up to `limit` bytes, capped at the asset size, into ahead_ without consuming them and
// returns the part not yet read; because decode fills what it is asked for unless the asset ends,
// one pass usually suffices.
Result<std::span<const std::uint8_t>> AssetDecoder::peek(std::size_t limit) {
  limit = std::min(limit, size_);
  while (ahead_.size() < limit && !finished_) {
    const std::size_t had = ahead_.size();
    // ahead_ grows to the target, decode writes into the new tail, and the resize below shrinks it
    // to what was produced.
    ahead_.resize(limit);
    Result<std::size_t> got = decode(std::span(ahead_).subspan(had));
    if (!got) return got.error();
    ahead_.resize(had + got.value());
  }
  return std::span<const std::uint8_t>(ahead_).subspan(ahead_read_);
}

// Serves bytes buffered by peek first, then decodes straight into the rest of out. Example: after
// peek(512) on a 2000-byte asset, a read of 1024 copies 512 and decodes 512 more.
Result<std::size_t> AssetDecoder::read(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  if (ahead_read_ < ahead_.size()) {
    filled = std::min(out.size(), ahead_.size() - ahead_read_);
    std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_read_), filled, out.begin());
    ahead_read_ += filled;
    // Once all peeked bytes are handed out the buffer is released, so later reads go straight to
    // the decoder.
    if (ahead_read_ == ahead_.size()) {
      ahead_ = {};
      ahead_read_ = 0;
    }
  }
  // A read fills what it is asked for unless the asset ends first: the web view passes each
  // read on to the page as a piece of its own, one turn of its main loop apiece, so short
  // pieces hold the page's load back while the window is busy starting.
  Result<std::size_t> got = decode(out.subspan(filled));
  if (!got) return got.error();
  return filled + got.value();
}

// The key is ignored: every document gets the store's whole hash list.
std::vector<std::string_view> AssetStore::script_hashes_for(std::string_view) const {
  // The page document has no inline script, so no document adds expressions of its own.
  return {script_hashes_.begin(), script_hashes_.end()};
}

// Decodes %XX escapes first, then replaces each byte that starts no well-formed UTF-8 sequence
// with the fixed three-byte replacement and moves on by one byte. A '%' not followed by two hex
// digits stays as it is. Example: "%41%FF" becomes "A" followed by the replacement.
std::string percent_decode_path(std::string_view path) {
  std::string raw;
  raw.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(path[i]);
  }
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t len = utf8_sequence_length(raw, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(raw, i, len);
      i += len;
    }
  }
  return out;
}

// Example: "/docs/" loses its trailing slash and gives key "/docs", then "/docs.html" and
// "/docs/index.html" are tried before falling back to the page document; "/" and "" go straight to
// the document key. Only one trailing slash is removed.
Resolved resolve_asset_path(const AssetStore& store, std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode_path(request_path);
  std::string key;
  if (path.empty()) {
    key = std::string(kDocumentKey);
  } else {
    key.reserve(path.size() + 1);
    key.push_back('/');
    // A path without a leading '/' gets one; a path that has one keeps it as is.
    key.append(path, path.front() == '/' ? 1 : 0);
  }
  if (store.find(key) != nullptr) return {key, Lookup::kExact};
  if (std::string html = key + ".html"; store.find(html) != nullptr) {
    return {std::move(html), Lookup::kHtmlSuffix};
  }
  if (std::string index = key + "/index.html"; store.find(index) != nullptr) {
    return {std::move(index), Lookup::kIndexSuffix};
  }
  return {std::string(kDocumentKey), Lookup::kDocument};
}

// SVG is decided by extension before sniffing, since its text would otherwise sniff as XML or
// plain text. After that a certain signature wins, then the extension, then plain text or
// octet-stream by the byte scan. Example: a CSS file sniffs as plain text and ends up text/css.
std::string choose_content_type(std::string_view path, std::span<const std::uint8_t> content) {
  if (ends_with_ci(path, ".svg")) return "image/svg+xml";
  std::string type;
  const Sniffed sniffed = sniff(content, type);
  if (sniffed == Sniffed::kType) return type;
  if (const std::string_view by_ext = extension_type(path); !by_ext.empty()) {
    return std::string(by_ext);
  }
  return sniffed == Sniffed::kPlainText ? "text/plain" : "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetStore& store, std::string_view request_path) {
  Resolved resolved = resolve_asset_path(store, request_path);
  auto body = store.get(resolved.key);
  // nullopt covers both a missing page document and an entry that fails to decompress.
  if (!body) return std::nullopt;
  std::string type = choose_content_type(resolved.key, *body);
  return ServedAsset{std::move(*body), std::move(type), std::move(resolved.key)};
}

Result<StreamedAsset> stream_asset(const AssetStore& store, std::string_view request_path) {
  Resolved resolved = resolve_asset_path(store, request_path);
  const AssetEntry* entry = store.find(resolved.key);
  // This fails only when the page document itself is absent, since every other miss already fell
  // back to it.
  if (entry == nullptr) return Error{"missing", "the store has no page document"};
  AssetDecoder body(*entry);
  // The peeked bytes stay buffered in the decoder and are handed out by its first reads.
  Result<std::span<const std::uint8_t>> head = body.peek(kSniffLength);
  if (!head) return head.error();
  std::string type = choose_content_type(resolved.key, head.value());
  return StreamedAsset{std::move(body), std::move(type), std::move(resolved.key)};
}

std::optional<std::string> asset_request_path(std::string_view uri, std::string_view origin) {
  if (!starts_with_ci(uri, origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
    return std::nullopt;  // a longer host name or a port: another origin
  }
  const std::size_t end = rest.find_first_of("?#");
  std::string_view path = rest.substr(0, end);
  if (path.empty()) return std::string("/");
  return std::string(path);
}

std::string origin_of(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = uri.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return {};
  std::string out;
  out.reserve(scheme.size() + 3 + authority.size());
  for (char c : scheme)
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  out += "://";
  for (char c : authority) {
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace tindrel
