/*
 * Turns off GPU compositing for a web view when "/dev/dri" has no entry whose name starts with
 * "renderD", and otherwise leaves the web view's own policy. A missing folder counts as having no
 * render node, because the error_code overload does not throw.
 */
#include "shell/gtk/acceleration.hpp"

#include <filesystem>

namespace tindrel::gtk {

bool has_render_node(const std::string& dri_dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dri_dir, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;  // no such folder, or nothing in it that renders
}

std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy(bool has_render_node) {
  if (has_render_node) return std::nullopt;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void choose_acceleration(WebKitSettings* settings) {
  if (const auto policy = acceleration_policy(has_render_node("/dev/dri"))) {
    webkit_settings_set_hardware_acceleration_policy(settings, *policy);
  }
}

}  // namespace tindrel::gtk
