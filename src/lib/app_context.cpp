/*
 * Assembles the shell's start-up record from constant texts, assets and icons. The version and
 * development URL are parsed first, so a bad text throws CreationError before anything else is
 * built; then window, tray, packaging, content-security and permission settings are filled in and
 * everything is moved into one AppContext.
 */
#include "lib/app_context.hpp"

#include <utility>

#include "lib/content_policy.hpp"

namespace tindrel {
namespace {

// The default argument is evaluated at each call site, so the CreationError reports the line in
// build_app_context that parsed the failing text, not this helper.
template <typename T>
T parsed_or_throw(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) throw CreationError(result.error().message, where);
  return std::move(result.value());
}

WindowSettings main_window() {
  WindowSettings w;
  w.label = std::string(kMainWindowLabel);
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 1200;
  w.height = 800;
  w.min_width = 800;
  w.min_height = 600;
#ifndef NDEBUG
  // Release builds leave devtools at whatever WindowSettings defaults to.
  w.devtools = true;  // inspecting the page is for development builds only
#endif
  return w;
}

// The single capability is limited to the main window and, with asset_origin_only set, to pages
// from the asset origin.
PermissionTable permission_table() {
  // Our shell layer has no built-in host commands, so the default command sets that a
  // general-purpose shell would grant here grant nothing: the three credential commands
  // are the whole table.
  return PermissionTable({Capability{
      .identifier = "main-credentials",
      .windows = {std::string(kMainWindowLabel)},
      .asset_origin_only = true,
      .commands = {"get_secret", "set_secret", "delete_secret"},
  }});
}

}  // namespace

AppContext build_app_context(AssetStore assets, EmbeddedIcons icons, const SettingsTexts& texts) {
  SemanticVersion version = parsed_or_throw(parse_version(texts.version));
  ParsedUrl development_url = parsed_or_throw(parse_url(texts.development_url));

  AppSettings settings;
  settings.product_name = std::string(kProductName);
  // Copied here before product moves version below; swapping the two would leave settings holding
  // a moved-from version.
  settings.version = version;
  settings.identifier = std::string(kIdentifier);
  settings.windows.push_back(main_window());
  settings.tray_icon = TrayIconSettings{.id = "main",
                                        .icon_path = "icons/icon.png",
                                        .icon_as_template = true,
                                        .menu_on_left_click = true,
                                        .title = std::nullopt,
                                        .tooltip = std::nullopt};
  settings.global_bridge_object = false;
  settings.development_url = std::move(development_url);
  settings.built_page_folder = "../dist";
  settings.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                              "icons/icon.icns", "icons/app.ico"};
  settings.security = SecuritySettings{};
  // Built from the stored script hashes for the page document and the three origins given in the
  // texts.
  settings.security.content_security_policy =
      content_security_policy(assets.script_hashes_for(kDocumentKey),
                              PolicySources{.api_endpoint = texts.api_endpoint,
                                            .widget_host = texts.widget_host,
                                            .extra_frame_origin = texts.extra_frame_origin});

  ProductInfo product{.name = std::string(kProductName),
                      .version = std::move(version),
                      .authors = {},
                      .description = {},
                      .package_name = "tindrel-desktop"};

  return AppContext{.settings = std::move(settings),
                    .product = std::move(product),
                    .permissions = permission_table(),
                    .assets = assets,
                    .window_icon = icons.window_icon,
                    .tray_icon = icons.tray_icon};
}

}  // namespace tindrel
