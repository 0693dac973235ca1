/*
 * Checks the generated embedded asset store against the built page on disk, then tests how request
 * paths resolve, how text is percent-decoded, how content types are chosen and how origins are
 * read from addresses. Tests derived from the EmbeddedStore fixture load the generated store, then
 * find its hashed script and stylesheet keys. Resolution falls back in order: exact key, ".html"
 * suffix, "/index.html" suffix, then the document. HostilePaths puts marker files on disk and
 * moves the working directory among them, to show that no request ever returns bytes from outside
 * the store. MadeStore builds small stores for resolution cases.
 */
#include "lib/asset_store.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "lib/embedded_assets.hpp"
#include "test_store.hpp"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::as_text;

std::string read_dist(const std::string& key) {
  // The leading '/' is dropped because joining an absolute path would replace the dist root;
  // "/index.html" reads TINDREL_DIST_DIR/index.html.
  std::ifstream in(fs::path(TINDREL_DIST_DIR) / key.substr(1), std::ios::binary);
  // A file that cannot be opened reads as an empty string, which then fails the comparisons that
  // use it.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bundler names the files by content hash; find them the way the document does.
std::string key_ending(const AssetStore& store, std::string_view ext) {
  // Returns the first matching key, or an empty string if none matches, which
  // HoldsExactlyTheBuiltPageFiles checks.
  for (const AssetEntry& e : store.entries()) {
    if (e.key.starts_with("/assets/index-") && e.key.ends_with(ext)) return std::string(e.key);
  }
  return {};
}

// Members are initialised in declaration order, so `store` must stay above `script` and
// `stylesheet`, which read it.
class EmbeddedStore : public ::testing::Test {
 protected:
  AssetStore store = generated::embedded_asset_store();
  std::string script = key_ending(store, ".js");
  std::string stylesheet = key_ending(store, ".css");
};

TEST_F(EmbeddedStore, HoldsExactlyTheBuiltPageFiles) {
  std::set<std::string> on_disk;
  for (const auto& f : fs::recursive_directory_iterator(TINDREL_DIST_DIR)) {
    if (f.is_regular_file()) {
      // Paths are made relative to the dist root, written with '/' separators and given a leading
      // '/', so they take the same form as store keys.
      on_disk.insert("/" + fs::relative(f.path(), TINDREL_DIST_DIR).generic_string());
    }
  }
  std::set<std::string> packed;
  for (const AssetEntry& e : store.entries()) packed.insert(std::string(e.key));
  // The sets are compared as wholes, so both a missing file and an extra packed file fail the
  // test.
  EXPECT_EQ(packed, on_disk);
  EXPECT_TRUE(packed.contains("/index.html"));
  EXPECT_FALSE(script.empty());
  EXPECT_FALSE(stylesheet.empty());
}

TEST_F(EmbeddedStore, DecompressesToTheBytesOfTheBuiltPage) {
  for (const AssetEntry& e : store.entries()) {
    SCOPED_TRACE(std::string(e.key));
    // Every listed key must decode, and must match the dist file byte for byte.
    const auto body = store.get(e.key);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(as_text(*body), read_dist(std::string(e.key)));
    const std::string_view stored(reinterpret_cast<const char*>(e.data), e.size);
    // Font files are already compressed, so the stored stream must hold the body verbatim and add
    // at most 16 bytes of framing.
    if (e.key.ends_with(".woff2")) {
      // Compressed already: kept as is inside the stream, so decoding it is a plain copy.
      EXPECT_NE(stored.find(as_text(*body)), std::string_view::npos);
      EXPECT_LE(e.size, body->size() + 16);
    } else {
      // Every other file must actually shrink when stored.
      EXPECT_LT(e.size, body->size()) << "stored stream should be smaller than the file";
    }
  }
}

TEST_F(EmbeddedStore, DocumentNamesTheStoredScriptAndStylesheet) {
  // This dereferences without a check, so it relies on the earlier test's guarantee that
  // "/index.html" is packed.
  const std::string document = as_text(*store.get("/index.html"));
  // The document must name the exact hashed keys the store holds, or the page would request files
  // it cannot get.
  EXPECT_NE(document.find("<script type=\"module\" crossorigin src=\"" + script + "\">"),
            std::string::npos);
  EXPECT_NE(document.find("crossorigin href=\"" + stylesheet + "\""), std::string::npos);
}

TEST_F(EmbeddedStore, EveryGetIsAFreshBuffer) {
  auto first = store.get(script);
  auto second = store.get(script);
  ASSERT_TRUE(first && second);
  // Distinct data pointers show that each get returns its own buffer.
  EXPECT_NE(first->data(), second->data());
  (*first)[0] ^= 0xFF;
  // Changing one returned buffer must leave the stored bytes unchanged for later gets.
  EXPECT_EQ(as_text(*store.get(script)), read_dist(script));
  // A key that is not stored gives nullopt, not an empty body.
  EXPECT_FALSE(store.get("/not-there").has_value());
}

// Builds a hash source expression: 32 digest bytes become 44 base64 characters, and with
// "'sha256-" and the closing quote that makes 53 characters, the length checked below.
std::string sha256_expression(const std::string& content) {
  guint8 digest[32];
  gsize len = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(content.data()),
                    static_cast<gssize>(content.size()));
  // len goes in as the buffer size and comes back as the digest length, which is 32 for SHA-256.
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string expression = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return expression;
}

// The page's first script loads the panels' chunks on demand, so every script of the built
// page is listed: the policy must allow each of them and nothing else.
TEST_F(EmbeddedStore, ScriptHashesAreTheSha256OfEveryScript) {
  std::set<std::string> expected;
  for (const auto& f : fs::recursive_directory_iterator(TINDREL_DIST_DIR)) {
    if (f.is_regular_file() && f.path().extension() == ".js") {
      expected.insert(sha256_expression(
          read_dist("/" + fs::relative(f.path(), TINDREL_DIST_DIR).generic_string())));
    }
  }
  const auto hashes = store.script_hashes_for("/index.html");
  const std::set<std::string> listed(hashes.begin(), hashes.end());
  // Equal sizes mean the listed hashes contain no duplicates.
  EXPECT_EQ(listed.size(), hashes.size());
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(listed.contains(sha256_expression(read_dist(script))));
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u);
}

struct ServeCase {
  const char* name;
  std::string request;
  // Other values are used as store keys as they stand.
  std::string expected_key;  // "script" and "stylesheet" stand for the hashed names
  const char* content_type;
  Lookup lookup;
};

TEST_F(EmbeddedStore, ResolvesRequestsAndChoosesContentTypes) {
  // An upper-cased key must not match, which shows that lookup is case sensitive.
  std::string upper_script = script;
  for (char& c : upper_script) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The percent-encoded case rebuilds the key by dropping the 14 characters of "/assets/index-"
  // and writing its '-' as %2D; after decoding it must equal the real key.
  const std::vector<ServeCase> cases = {
      {"root", "/", "/index.html", "text/html", Lookup::kExact},
      {"empty", "", "/index.html", "text/html", Lookup::kExact},
      {"document", "/index.html", "/index.html", "text/html", Lookup::kExact},
      {"document without ending", "/index", "/index.html", "text/html", Lookup::kHtmlSuffix},
      {"script", script, "script", "text/javascript", Lookup::kExact},
      {"stylesheet", stylesheet, "stylesheet", "text/css", Lookup::kExact},
      {"script with trailing slash", script + "/", "script", "text/javascript", Lookup::kExact},
      {"script percent-encoded", "/assets/index%2D" + script.substr(14), "script",
       "text/javascript", Lookup::kExact},
      {"script in other letter case", upper_script, "/index.html", "text/html", Lookup::kDocument},
      {"service worker", "/sw.js", "/index.html", "text/html", Lookup::kDocument},
      {"unknown path", "/channels/general", "/index.html", "text/html", Lookup::kDocument},
      {"query-like text", "/index.html?x=1", "/index.html", "text/html", Lookup::kDocument},
  };
  const std::string document = as_text(*store.get("/index.html"));
  for (const ServeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Maps the placeholder words to the hashed names found at run time.
    const std::string key = c.expected_key == "script"       ? script
                            : c.expected_key == "stylesheet" ? stylesheet
                                                             : c.expected_key;
    const Resolved resolved = resolve_asset_path(store, c.request);
    EXPECT_EQ(resolved.key, key);
    EXPECT_EQ(resolved.lookup, c.lookup);
    const auto served = serve_asset(store, c.request);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->content_type, c.content_type);
    // The served body is checked against the dist file of the resolved key, so a wrong fallback
    // shows up here as well.
    EXPECT_EQ(as_text(served->body), read_dist(key));
  }
  // A bare "/" must serve exactly the bytes of the document.
  EXPECT_EQ(as_text(serve_asset(store, "/")->body),
            as_text(serve_asset(store, "/index.html")->body));
}

// Files on disk that a path escaping the store would reach; the store must never serve them.
class HostilePaths : public EmbeddedStore {
 protected:
  // Every marker file holds "FROM-DISK". Moving into dir_/assets makes relative and ".." paths
  // point at the markers if anything ever opened them from the file system.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tindrel-hostile-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "etc");
    fs::create_directories(dir_ / "assets");
    for (const char* name : {"index.html", "etc/passwd", "assets/index.html", "secret"}) {
      std::ofstream(dir_ / name) << "FROM-DISK";
    }
    previous_ = fs::current_path();
    fs::current_path(dir_ / "assets");
  }
  // The working directory is restored before removal, so later tests do not run inside a deleted
  // folder.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path dir_, previous_;
};

TEST_F(HostilePaths, OnlyEverGiveAnEmbeddedAsset) {
  const std::vector<std::string> paths = {
      "/../../etc/passwd",
      "/../secret",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/%2E%2E%2Fsecret",
      "/assets/..%2f..%2fsecret",
      std::string("/%00"),
      "/index.html%00.js",
      std::string("/\0/etc/passwd", 13),
      "//",
      "//etc/passwd",
      "///",
      "/" + std::string(64 * 1024, 'a'),
      std::string(64 * 1024, '/'),
      "/%" + std::string(64 * 1024, '2'),
      "/\xff\xfe\xfd",
      "/%ff%fe%c0%af",
      "/%c0%ae%c0%ae/secret",
      "/%",
      "/%zz",
      "/%2",
      "\\..\\secret",
      "secret",
      "file:///etc/passwd",
  };
  // These are the bodies of every stored entry; each hostile request must be answered with one of
  // them.
  std::set<std::string> embedded;
  for (const AssetEntry& e : store.entries()) embedded.insert(as_text(*store.get(e.key)));
  for (const std::string& path : paths) {
    // The trace is cut to 60 characters because some paths are 64 KiB long.
    SCOPED_TRACE(path.substr(0, 60));
    const Resolved resolved = resolve_asset_path(store, path);
    // Resolution must always end on a key that exists, even for NUL, malformed escapes, overlong
    // paths and bytes that are not UTF-8.
    EXPECT_NE(store.find(resolved.key), nullptr);
    const auto served = serve_asset(store, path);
    ASSERT_TRUE(served.has_value());
    EXPECT_TRUE(embedded.contains(as_text(served->body)));
    EXPECT_EQ(as_text(served->body).find("FROM-DISK"), std::string::npos);
  }
}

TEST(AssetResolution, FallbacksInOrder) {
  testing::MadeStore made({{"/index.html", "<!doctype html><p>doc</p>"},
                           {"/about.html", "<!doctype html><p>about</p>"},
                           {"/about/index.html", "<!doctype html><p>about index</p>"},
                           {"/guide/index.html", "<!doctype html><p>guide</p>"},
                           {"/notes.txt", "plain words"}});
  const AssetStore store = made.store();
  const struct {
    const char* request;
    const char* key;
    Lookup lookup;
  } cases[] = {
      {"/about", "/about.html", Lookup::kHtmlSuffix},  // ".html" comes before "/index.html"
      {"/about/", "/about.html", Lookup::kHtmlSuffix},
      {"/guide", "/guide/index.html", Lookup::kIndexSuffix},
      {"/guide/", "/guide/index.html", Lookup::kIndexSuffix},
      {"/notes.txt", "/notes.txt", Lookup::kExact},
      {"/Notes.txt", "/index.html", Lookup::kDocument},
      {"/nope", "/index.html", Lookup::kDocument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const Resolved r = resolve_asset_path(store, c.request);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.lookup, c.lookup);
  }
  EXPECT_EQ(serve_asset(store, "/notes.txt")->content_type, "text/plain");
}

TEST(AssetResolution, WithoutADocumentNothingIsServed) {
  testing::MadeStore made(std::vector<std::pair<std::string, std::string>>{{"/a.js", "let a;"}});
  // With no "/index.html" there is no fallback, so an unknown path gives nothing.
  EXPECT_FALSE(serve_asset(made.store(), "/missing").has_value());
  // An existing key is still served.
  EXPECT_TRUE(serve_asset(made.store(), "/a.js").has_value());
}

TEST(PercentDecoding, DecodesAndRepairsText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/a%20b", "/a b"},
      {"/%41%62", "/Ab"},
      {"/%c3%a9", "/\xc3\xa9"},
      {"/%", "/%"},
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/%2F", "//"},
      {"/%ff", "/\xef\xbf\xbd"},
      {"/%c0%af", "/\xef\xbf\xbd\xef\xbf\xbd"},                                // overlong form
      {"/%ed%a0%80", "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                 // surrogate
      {"/%f4%90%80%80", "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
      {"/%e2%82", "/\xef\xbf\xbd\xef\xbf\xbd"},                                // cut short
      {"/\xe2\x82\xac", "/\xe2\x82\xac"},  // raw valid UTF-8 kept
      {std::string("/%00x", 5), std::string("/\0x", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode_path(c.in), c.out);
  }
}

// The content bytes are examined before the extension, and extensions match in any letter case;
// HTML or PNG bytes override a ".js" name, and unrecognised binary bytes give
// application/octet-stream.
TEST(ContentTypes, ContentFirstThenExtension) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string binary("\x01\x02\x03\x04", 4);
  const struct {
    const char* path;
    std::string content;
    const char* type;
  } cases[] = {
      {"/icon.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"/icon.SVG", "<svg/>", "image/svg+xml"},
      {"/a.js", "export const a = 1;", "text/javascript"},
      {"/A.JS", "export const a = 1;", "text/javascript"},
      {"/a.mjs", "export {}", "text/javascript"},
      {"/a.css", "body{margin:0}", "text/css"},
      {"/a.json", "{\"a\":1}", "application/json"},
      {"/a.js", "<!doctype html><html></html>", "text/html"},  // the bytes win
      {"/page", "  \n<!DOCTYPE html>\n<html lang=en>", "text/html"},
      {"/a.html", "<html>", "text/html"},
      {"/pic", png, "image/png"},
      {"/pic.js", png, "image/png"},
      {"/data.bin", binary, "application/octet-stream"},
      {"/readme", "just words", "text/plain"},
      {"/feed", "<?xml version=\"1.0\"?><rss/>", "text/xml"},
      {"/font.woff2", "wOF2rest", "font/woff2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.content.data());
    EXPECT_EQ(choose_content_type(c.path, {bytes, c.content.size()}), c.type);
  }
}

// A path comes back only for this exact scheme and host, compared in any letter case. A missing
// path becomes "/", and the query and fragment are dropped. A port, user info or longer host gives
// nullopt.
TEST(AssetOrigin, RequestPathOnlyForTheAssetOrigin) {
  const std::string_view origin = "tindrel://tindrel.localhost";
  const struct {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"tindrel://tindrel.localhost/index.html", "/index.html"},
      {"tindrel://tindrel.localhost", "/"},
      {"tindrel://tindrel.localhost/", "/"},
      {"tindrel://tindrel.localhost/a%20b?x=1#top", "/a%20b"},
      {"tindrel://tindrel.localhost?x", "/"},
      {"TINDREL://TINDREL.LOCALHOST/x", "/x"},
      {"tindrel://tindrel.localhost.example.com/", std::nullopt},
      {"tindrel://tindrel.localhost:8080/", std::nullopt},
      {"tindrel://user@tindrel.localhost/", std::nullopt},
      {"http://tindrel.localhost/", std::nullopt},
      {"tindrel://other.localhost/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(asset_request_path(c.uri, origin), c.path);
  }
}

// Scheme and host come back in lowercase and the port is kept; user info and path are dropped.
// Addresses without a host give an empty string.
TEST(AssetOrigin, OriginOfAnAddress) {
  const struct {
    const char* uri;
    const char* origin;
  } cases[] = {
      {"tindrel://tindrel.localhost/index.html", "tindrel://tindrel.localhost"},
      {"HTTPS://Example.COM:8443/a?b", "https://example.com:8443"},
      {"http://user:pw@host.example/x", "http://host.example"},
      {"https://example.com", "https://example.com"},
      {"about:blank", ""},
      {"data:text/html,<p>", ""},
      {"file:///etc/passwd", ""},
      {"no scheme", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(origin_of(c.uri), c.origin);
  }
}

}  // namespace
}  // namespace tindrel
