// Build-time tool: turns the built page folder into the asset table compiled into the shell.
// Each file becomes one Brotli stream (22-bit window; quality 11, or stored as is when that
// hardly shrinks it); each script gets its SHA-256 source expression.
//
//   tindrel-asset-packer <page folder> <output .cpp>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/embed_writer.hpp"

namespace fs = std::filesystem;

namespace {

struct Packed {
  std::string key;
  std::vector<std::uint8_t> compressed;
  std::size_t original_size;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_text(const std::string& key) {
  for (const char* ext : {".js", ".mjs", ".css", ".html", ".svg", ".json", ".txt", ".map"}) {
    if (key.ends_with(ext)) return true;
  }
  return false;
}

struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& input, int quality,
                                   BrotliEncoderMode mode) {
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  if (!encoder) throw std::runtime_error("no Brotli encoder could be created");
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY,
                            static_cast<std::uint32_t>(quality));
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, 22);
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_MODE, mode);
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT,
                            static_cast<std::uint32_t>(input.size()));
  // One literal code per block instead of one per context: a fraction of a percent larger,
  // and a good part quicker to decode, which every request pays.
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_DISABLE_LITERAL_CONTEXT_MODELING, 1);
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 1024);
  std::size_t avail_in = input.size();
  const std::uint8_t* next_in = input.data();
  std::size_t avail_out = out.size();
  std::uint8_t* next_out = out.data();
  if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                   &avail_out, &next_out, nullptr) ||
      !BrotliEncoderIsFinished(encoder.get())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(out.size() - avail_out);
  return out;
}

// Files that are compressed already (fonts, images) shrink by a few bytes at most, yet their
// entropy-coded form costs as much to decode as real text on every request. When the best
// quality saves less than 1%, the fastest quality is used instead: it stores data it cannot
// shrink as uncompressed meta-blocks, which decode as a plain copy.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& input, bool text) {
  std::vector<std::uint8_t> best =
      compress(input, BROTLI_MAX_QUALITY, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC);
  if (best.size() * 100 < input.size() * 99) return best;
  return compress(input, BROTLI_MIN_QUALITY, BROTLI_MODE_GENERIC);
}

std::string script_hash_expression(const std::vector<std::uint8_t>& script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(script.data(), script.size(), digest);
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tindrel-asset-packer <page folder> <output .cpp>\n";
    return 2;
  }
  try {
    const fs::path root = argv[1];
    std::vector<Packed> packed;
    std::vector<std::string> hashes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::string key = "/" + fs::relative(entry.path(), root).generic_string();
      const std::vector<std::uint8_t> content = read_file(entry.path());
      if (key.ends_with(".js") || key.ends_with(".mjs")) {
        hashes.push_back(script_hash_expression(content));
      }
      packed.push_back({key, compress(content, is_text(key)), content.size()});
    }
    if (std::none_of(packed.begin(), packed.end(),
                     [](const Packed& p) { return p.key == "/index.html"; })) {
      throw std::runtime_error(root.string() + " has no index.html");
    }
    std::sort(packed.begin(), packed.end(),
              [](const Packed& a, const Packed& b) { return a.key < b.key; });
    std::sort(hashes.begin(), hashes.end());

    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated by tindrel-asset-packer from " << root.generic_string()
        << "; do not edit.\n#include <array>\n#include <string_view>\n\n"
           "#include \"lib/embedded_assets.hpp\"\n\nnamespace tindrel::generated {\nnamespace "
           "{\n\n";
    for (std::size_t i = 0; i < packed.size(); ++i) {
      out << "// " << packed[i].key << "\nalignas(16) constexpr unsigned char kAsset" << i
          << "[] =";
      tindrel::tools::write_byte_literal(out, packed[i].compressed);
      out << ";\n\n";
    }
    out << "constexpr std::array<AssetEntry, " << packed.size() << "> kEntries{{\n";
    for (std::size_t i = 0; i < packed.size(); ++i) {
      out << "    {" << cpp_string(packed[i].key) << ", kAsset" << i << ", "
          << packed[i].compressed.size() << ", " << packed[i].original_size << "},\n";
    }
    out << "}};\n\nconstexpr std::array<std::string_view, " << hashes.size()
        << "> kScriptHashes{{\n";
    for (const std::string& h : hashes) out << "    " << cpp_string(h) << ",\n";
    out << "}};\n\n}  // namespace\n\nAssetStore embedded_asset_store() { return "
           "AssetStore(kEntries, kScriptHashes); }\n\n}  // namespace tindrel::generated\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "tindrel-asset-packer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
