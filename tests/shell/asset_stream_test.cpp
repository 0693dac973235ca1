// Decoding stored assets piece by piece, as the web view reads an answer: whole content for any
// read size, and a broken stored stream as an error rather than a short or padded body.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/asset_store.hpp"
#include "shell/gtk/asset_stream.hpp"
#include "shell/gtk/gobject.hpp"

namespace tindrel {
namespace {

// Text long enough for several reads of the web view's size, and not too repetitive.
std::string sample_text() {
  std::string text;
  std::uint32_t x = 12345;
  while (text.size() < 100'000) {
    x = x * 1103515245u + 12345u;
    text += "word" + std::to_string(x % 997) + (x % 7 == 0 ? ";\n" : " ");
  }
  return text;
}

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Everything the decoder gives in reads of `chunk` bytes, and the error that stopped it.
struct Drained {
  std::string body;
  std::string error;
};

Drained drain(AssetDecoder& decoder, std::size_t chunk) {
  Drained out;
  std::vector<std::uint8_t> buffer(chunk);
  for (;;) {
    Result<std::size_t> got = decoder.read(buffer);
    if (!got) {
      out.error = got.error().kind;
      return out;
    }
    if (got.value() == 0) return out;
    out.body.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.value()));
  }
}

class AssetDecoding : public ::testing::Test {
 protected:
  std::string text = sample_text();
  std::vector<std::uint8_t> stream = brotli(text);
  AssetEntry entry(std::size_t stored, std::size_t recorded) const {
    return AssetEntry{"/a.txt", stream.data(), stored, recorded};
  }
};

TEST_F(AssetDecoding, AnyReadSizeGivesTheWholeContent) {
  for (std::size_t chunk : {std::size_t{1}, std::size_t{333}, std::size_t{8192}, text.size() * 2}) {
    SCOPED_TRACE(chunk);
    AssetDecoder decoder(entry(stream.size(), text.size()));
    const Drained drained = drain(decoder, chunk);
    EXPECT_EQ(drained.error, "");
    EXPECT_EQ(drained.body, text);
  }
  // What was looked at ahead is read first, not skipped or repeated.
  AssetDecoder decoder(entry(stream.size(), text.size()));
  ASSERT_TRUE(decoder.peek(512));
  EXPECT_EQ(std::string(decoder.peek(512).value().begin(), decoder.peek(512).value().end()),
            text.substr(0, 512));
  EXPECT_EQ(drain(decoder, 8192).body, text);
}

TEST_F(AssetDecoding, EveryReadButTheLastIsFull) {
  // The web view passes each read on to the page as a piece of its own; short pieces, such as
  // what was looked at ahead or what one slice of input decodes to, held the page's load back.
  AssetDecoder decoder(entry(stream.size(), text.size()));
  ASSERT_TRUE(decoder.peek(512));  // as the answer's content type is chosen
  std::vector<std::uint8_t> buffer(8192);
  std::vector<std::size_t> sizes;
  for (;;) {
    Result<std::size_t> got = decoder.read(buffer);
    ASSERT_TRUE(got);
    if (got.value() == 0) break;
    sizes.push_back(got.value());
  }
  ASSERT_EQ(sizes.size(), (text.size() + buffer.size() - 1) / buffer.size());
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], buffer.size()) << i;
  EXPECT_EQ(sizes.back(), text.size() - (sizes.size() - 1) * buffer.size());
}

TEST_F(AssetDecoding, BrokenStreamsAreErrors) {
  const struct {
    const char* name;
    std::size_t stored, recorded;
    const char* error;
  } cases[] = {
      {"cut after one byte", 1, text.size(), "truncated"},
      {"cut in half", stream.size() / 2, text.size(), "truncated"},
      {"last byte missing", stream.size() - 1, text.size(), "truncated"},
      {"recorded length too short", stream.size(), text.size() - 1, "length"},
      {"recorded length too long", stream.size(), text.size() + 1, "length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssetDecoder decoder(entry(c.stored, c.recorded));
    const Drained drained = drain(decoder, 8192);
    EXPECT_EQ(drained.error, c.error);
    EXPECT_LE(drained.body.size(), c.recorded);
  }
  const std::vector<std::uint8_t> garbage(64, 0xFF);
  AssetDecoder decoder(AssetEntry{"/g", garbage.data(), garbage.size(), 1000});
  EXPECT_NE(drain(decoder, 8192).error, "");
}

TEST_F(AssetDecoding, StreamedAnswersMatchWholeOnes) {
  const std::vector<std::uint8_t> doc = brotli("<!doctype html><p>doc</p>");
  const std::vector<AssetEntry> entries = {
      {"/a.txt", stream.data(), stream.size(), text.size()},
      {"/index.html", doc.data(), doc.size(), 25},
  };
  const AssetStore store(entries, {});
  for (const char* path : {"/a.txt", "/", "/elsewhere"}) {
    SCOPED_TRACE(path);
    Result<StreamedAsset> streamed = stream_asset(store, path);
    const auto whole = serve_asset(store, path);
    ASSERT_TRUE(streamed);
    ASSERT_TRUE(whole);
    EXPECT_EQ(streamed.value().key, whole->key);
    EXPECT_EQ(streamed.value().content_type, whole->content_type);
    EXPECT_EQ(drain(streamed.value().body, 8192).body,
              std::string(whole->body.begin(), whole->body.end()));
  }
  const AssetStore no_document(std::span<const AssetEntry>(entries).first(1), {});
  EXPECT_EQ(stream_asset(no_document, "/x").error().kind, "missing");
}

// The web view reads the answer's body through GIO: a broken stream must fail that read.
TEST_F(AssetDecoding, BodyStreamFailsTheReadOfABrokenAsset) {
  std::string got(text.size(), '\0');
  gsize read = 0;
  gtk::GObjectPtr<GInputStream> whole(
      gtk::asset_input_stream_new(AssetDecoder(entry(stream.size(), text.size()))));
  ASSERT_TRUE(
      g_input_stream_read_all(whole.get(), got.data(), got.size(), &read, nullptr, nullptr));
  EXPECT_EQ(read, text.size());
  EXPECT_EQ(got, text);
  char extra = 0;
  EXPECT_EQ(g_input_stream_read(whole.get(), &extra, 1, nullptr, nullptr), 0);

  gtk::GObjectPtr<GInputStream> cut(
      gtk::asset_input_stream_new(AssetDecoder(entry(stream.size() / 2, text.size()))));
  GError* error = nullptr;
  EXPECT_FALSE(g_input_stream_read_all(cut.get(), got.data(), got.size(), &read, nullptr, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA));
  g_error_free(error);
  EXPECT_LT(read, text.size());
}

}  // namespace
}  // namespace tindrel
