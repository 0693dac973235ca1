// The shell's compiled-in settings and the permission tables of page-to-host calls. There is
// no settings file, option or environment variable: these values are the configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_config.hpp"
#include "lib/result.hpp"

namespace tindrel {

inline constexpr std::string_view kIdentifier = "cloud.tindrel.desktop";
inline constexpr std::string_view kProductName = "Tindrel";
inline constexpr std::string_view kVersionText = "0.2.0";
inline constexpr std::string_view kDevelopmentUrlText = "http://localhost:1420/";
// The web view fetches the page from this origin; on this platform it is a custom scheme,
// so the page's origin stays the same from run to run and its local storage survives.
inline constexpr std::string_view kAssetScheme = "tindrel";
inline constexpr std::string_view kAssetHost = "tindrel.localhost";
inline constexpr std::string_view kAssetOrigin = "tindrel://tindrel.localhost";
inline constexpr std::string_view kMainWindowLabel = "main";

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string prerelease;
  std::string build;
  std::string text() const;
};
Result<SemanticVersion> parse_version(std::string_view text);

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
};
Result<ParsedUrl> parse_url(std::string_view text);

struct WindowSettings {
  std::string label;
  std::string url;  // relative to the asset origin
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false, visible = true, focus = true;
  bool decorations = true, transparent = false, shadow = true, always_on_top = false;
  bool centered = false;  // the window manager places it
  bool drag_drop_handled_by_shell = false;
  bool devtools = false;
};

struct TrayIconSettings {
  std::string id;
  std::string icon_path;
  bool icon_as_template = true;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
};

struct SecuritySettings {
  // Sent with every answer of the asset origin.
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool disable_document_rewriting = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool isolated_bridge_frame = false;
  std::vector<std::string> extra_headers;
  std::vector<std::string> capabilities;  // compiled into the permission table instead
};

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

// One grant: these commands, to these windows, for pages of the asset origin only.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool asset_origin_only = true;
  std::vector<std::string> commands;
};

class PermissionTable {
 public:
  explicit PermissionTable(std::vector<Capability> capabilities)
      : capabilities_(std::move(capabilities)) {}
  // `origin` is the calling page's origin as "scheme://host[:port]".
  bool allows(std::string_view window, std::string_view origin, std::string_view command) const;
  const std::vector<Capability>& capabilities() const { return capabilities_; }

 private:
  std::vector<Capability> capabilities_;
};

struct AppSettings {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::optional<TrayIconSettings> tray_icon;
  bool global_bridge_object = false;
  ParsedUrl development_url;
  std::string built_page_folder;
  std::vector<std::string> packaging_icons;
  SecuritySettings security;
};

// The texts that are parsed while the settings are built. The shipping program passes the
// compiled-in ones; a test passes others to see a creation failure.
struct SettingsTexts {
  std::string_view version = kVersionText;
  std::string_view development_url = kDevelopmentUrlText;
  // What the content security policy lets the page reach besides its own origin.
  std::string_view api_endpoint = kApiEndpoint;
  std::string_view widget_host = kTelegramWidgetHost;
  std::string_view extra_frame_origin = {};  // test pages only
};

}  // namespace tindrel
