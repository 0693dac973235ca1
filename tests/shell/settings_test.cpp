/*
 * Checks the application context that build_app_context makes from the embedded asset store, the
 * embedded icons and optional setting texts. It covers product and window settings, the tray icon,
 * the content security policy and the decoded icon pixels. It also covers the permission table for
 * the credential commands and the parsing of version and development URL texts. Every test builds
 * a fresh context through build, so no state passes between tests. Bad texts must make
 * construction throw CreationError.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "lib/app_context.hpp"
#include "lib/embedded.hpp"

namespace tindrel {
namespace {

// Default SettingsTexts give the shipped values; a test overrides one text with a designated
// initialiser such as {.version = text}.
AppContext build(SettingsTexts texts = {}) {
  return build_app_context(generated::embedded_asset_store(), generated::embedded_icons(), texts);
}

TEST(Settings, ProductAndApplicationValues) {
  const AppContext ctx = build();
  const AppSettings& s = ctx.settings;
  EXPECT_EQ(s.product_name, "Tindrel");
  EXPECT_EQ(s.version.text(), "0.2.0");
  EXPECT_EQ(s.identifier.size(), 21u);
  EXPECT_TRUE(s.identifier.ends_with(".desktop"));
  EXPECT_FALSE(s.global_bridge_object);
  EXPECT_EQ(s.development_url.scheme, "http");
  EXPECT_EQ(s.development_url.port, 1420);
  EXPECT_EQ(s.development_url.path, "/");
  EXPECT_EQ(s.built_page_folder, "../dist");
  EXPECT_EQ(s.packaging_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/app.ico"}));

  EXPECT_EQ(ctx.product.name, "Tindrel");
  EXPECT_EQ(ctx.product.version.text(), "0.2.0");
  EXPECT_TRUE(ctx.product.authors.empty());
  EXPECT_TRUE(ctx.product.description.empty());
  EXPECT_EQ(ctx.product.package_name, "tindrel-desktop");
}

TEST(Settings, MainWindowAndTray) {
  const AppContext ctx = build();
  ASSERT_EQ(ctx.settings.windows.size(), 1u);
  const WindowSettings& w = ctx.settings.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tindrel");
  // Comparing pairs checks width and height in one expectation, and a failure prints both.
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1200, 800));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(800, 600));
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.focus && w.decorations && w.shadow);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.centered);

  ASSERT_TRUE(ctx.settings.tray_icon.has_value());
  const TrayIconSettings& t = *ctx.settings.tray_icon;
  EXPECT_EQ(t.id, "main");
  EXPECT_EQ(t.icon_path, "icons/icon.png");
  EXPECT_FALSE(t.title.has_value());
  EXPECT_FALSE(t.tooltip.has_value());
}

TEST(Settings, SecurityAddsOnlyTheContentPolicy) {
  const AppContext ctx = build();
  const SecuritySettings& sec = ctx.settings.security;
  // The policy names every script of the embedded page by its hash.
  ASSERT_TRUE(sec.content_security_policy.has_value());
  // Without this, the loop below would pass on an empty hash list without checking anything.
  ASSERT_FALSE(ctx.assets.script_hashes_for(kDocumentKey).empty());
  for (std::string_view hash : ctx.assets.script_hashes_for(kDocumentKey)) {
    EXPECT_NE(sec.content_security_policy->find(hash), std::string::npos) << hash;
  }
  EXPECT_NE(sec.content_security_policy->find(kApiEndpoint), std::string::npos);
  EXPECT_FALSE(sec.dev_content_security_policy.has_value());
  EXPECT_FALSE(sec.freeze_prototype);
  EXPECT_FALSE(sec.asset_protocol_enabled);
  EXPECT_TRUE(sec.asset_protocol_scope.empty());
  EXPECT_FALSE(sec.isolated_bridge_frame);
  EXPECT_TRUE(sec.extra_headers.empty());
  EXPECT_TRUE(sec.capabilities.empty());
}

TEST(Settings, IconsAreStraightRgbaInPlace) {
  const AppContext ctx = build();
  const Icon& win = ctx.window_icon;
  ASSERT_EQ(std::pair(win.width, win.height), std::pair(16u, 16u));
  // 16 × 16 pixels × 4 bytes of RGBA give 1024 bytes.
  ASSERT_EQ(win.rgba.size(), 1024u);
  // Pixel (x, y) starts at byte (y * 16 + x) * 4; for (2, 8) that is (8 * 16 + 2) * 4 = 520.
  const auto px = [&](int x, int y) { return win.rgba.subspan((y * 16 + x) * 4, 4); };
  EXPECT_EQ(px(0, 0)[3], 0);    // a rounded corner
  EXPECT_LT(px(2, 8)[0], 100);  // the blue square: little red, full blue, opaque
  EXPECT_EQ(px(2, 8)[2], 255);
  EXPECT_EQ(px(2, 8)[3], 255);
  for (int c = 0; c < 4; ++c) EXPECT_GT(px(8, 8)[c], 200);  // the white bubble

  const Icon& tray = ctx.tray_icon;
  ASSERT_EQ(std::pair(tray.width, tray.height), std::pair(1024u, 1024u));
  // 1024 × 1024 × 4 = 4,194,304 bytes.
  ASSERT_EQ(tray.rgba.size(), 4194304u);
  GError* error = nullptr;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(TINDREL_ICONS_DIR "/icon.png", &error);
  ASSERT_NE(png, nullptr);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  // The pixbuf's rows may be padded, so they are addressed by rowstride. The tray icon's rows are
  // a tight 1024 × 4 = 4096 bytes.
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guint8* pixels = gdk_pixbuf_read_pixels(png);
  // The first, two inner and the last rows must match the PNG byte for byte. GdkPixbuf gives
  // non-premultiplied RGBA, so this holds only if the tray icon keeps straight alpha too.
  for (int y : {0, 100, 511, 1023}) {
    EXPECT_EQ(std::memcmp(tray.rgba.data() + y * 4096, pixels + y * stride, 4096), 0)
        << "row " << y;
  }
  g_object_unref(png);
}

// One row of the permission table: window label, origin, command, and whether allows must grant
// it.
struct PermissionCase {
  const char* window;
  const char* origin;
  const char* command;
  bool allowed;
};

TEST(Permissions, CredentialCommandsForTheMainWindowOfTheAssetOriginOnly) {
  const PermissionTable table = build().permissions;
  // Only the three credential commands, from the window labelled main and the exact asset origin,
  // are granted. Commands match case-sensitively, and an empty window, origin or command is
  // refused.
  const PermissionCase cases[] = {
      {"main", "tindrel://tindrel.localhost", "get_secret", true},
      {"main", "tindrel://tindrel.localhost", "set_secret", true},
      {"main", "tindrel://tindrel.localhost", "delete_secret", true},
      {"main", "http://tindrel.localhost", "get_secret", false},
      {"main", "https://oauth.telegram.org", "get_secret", false},
      {"main", "tindrel://tindrel.localhost.example.com", "get_secret", false},
      {"main", "", "get_secret", false},
      {"popup", "tindrel://tindrel.localhost", "get_secret", false},
      {"", "tindrel://tindrel.localhost", "get_secret", false},
      {"main", "tindrel://tindrel.localhost", "read_file", false},
      {"main", "tindrel://tindrel.localhost", "GET_SECRET", false},
      {"main", "tindrel://tindrel.localhost", "", false},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.origin + " " + c.command);
    EXPECT_EQ(table.allows(c.window, c.origin, c.command), c.allowed);
  }
}

TEST(Versions, ParseSemanticVersions) {
  const struct {
    const char* text;
    std::uint64_t major, minor, patch;
  } good[] = {{"0.2.0", 0, 2, 0}, {"10.20.30", 10, 20, 30}, {"1.0.0-alpha.1+build.5", 1, 0, 0}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    const auto v = parse_version(c.text);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value().major, c.major);
    EXPECT_EQ(v.value().minor, c.minor);
    EXPECT_EQ(v.value().patch, c.patch);
    // text() must give back the input unchanged, so the pre-release and build parts survive even
    // though only the three numbers are compared.
    EXPECT_EQ(v.value().text(), c.text);
  }
}

TEST(Versions, BadVersionTextFailsTheConstructor) {
  // Refused forms include missing or empty parts and leading zeros in a number or a numeric
  // pre-release. They also include a trailing "-" or "+", a fourth part, a prefix or leading
  // space, and a major part too large for 64 bits.
  for (const char* text : {"", "0.2", "0.2.x", "01.2.0", "0.2.0-", "0.2.0+", "1.2.3.4", "v0.2.0",
                           "0.2.0-01", " 0.2.0", "0..0", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    try {
      build({.version = text});
      // Reaching this line means the bad text was accepted, since build should have thrown.
      ADD_FAILURE() << "built a context from a bad version";
    } catch (const CreationError& e) {
      // The message must quote the bad text, and where() must point into app_context.cpp.
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""), std::string::npos);
      EXPECT_TRUE(std::string_view(e.where().file_name()).ends_with("app_context.cpp"));
    }
  }
}

TEST(Urls, DevelopmentUrlMustParse) {
  const auto good = parse_url("http://localhost:1420/");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value().host, "localhost");
  // Refused: no scheme, no or empty host, port 0 or above 65535, a space in the host, an empty
  // scheme, a non-numeric port and a scheme beginning with a digit.
  for (const char* text : {"localhost:1420", "http://", "http://:1420/", "http://localhost:0/",
                           "http://localhost:65536/", "http://local host/", "://x",
                           "http://localhost:14x0/", "1http://x/"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_url(text).ok());
    // Each text that parse_url refuses must also make build throw.
    EXPECT_THROW(build({.development_url = text}), CreationError);
  }
}

}  // namespace
}  // namespace tindrel
