// The start-up record handed to the shell: settings, assets, icons, permissions. Built once
// on the creation thread, moved by value, never changed afterwards.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>

#include "lib/asset_store.hpp"
#include "lib/settings.hpp"

namespace tindrel {

// Straight 8-bit RGBA, rows top to bottom, referenced in place in read-only data.
struct Icon {
  std::uint32_t width = 0, height = 0;
  std::span<const std::uint8_t> rgba;
};

struct EmbeddedIcons {
  Icon window_icon;  // 16 x 16, the first image of icons/app.ico
  Icon tray_icon;    // 1024 x 1024, icons/icon.png
};

struct AppContext {
  AppSettings settings;
  ProductInfo product;
  PermissionTable permissions;
  AssetStore assets;
  Icon window_icon;
  Icon tray_icon;
};

// A constant that does not parse. Carries where it was raised for the failure report.
class CreationError : public std::runtime_error {
 public:
  explicit CreationError(const std::string& what,
                         std::source_location where = std::source_location::current())
      : std::runtime_error(what), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// Throws CreationError when a text does not parse.
AppContext build_app_context(AssetStore assets, EmbeddedIcons icons, const SettingsTexts& texts);

}  // namespace tindrel
