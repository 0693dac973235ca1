#include "shell/gtk/cpu_drawing.hpp"

#include <cstdlib>
#include <filesystem>

namespace tindrel::gtk {

std::vector<EnvironmentSetting> cpu_drawing_environment(
    bool has_render_node, const std::function<bool(const char*)>& is_set) {
  if (has_render_node) return {};
  // The web process paints its layers on the CPU rather than through GL, and the toolkit
  // does not load a GL driver for the window.
  const EnvironmentSetting wanted[] = {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
                                       {"GDK_GL", "disable"}};
  std::vector<EnvironmentSetting> settings;
  for (const EnvironmentSetting& setting : wanted) {
    if (!is_set(setting.name)) settings.push_back(setting);
  }
  return settings;
}

bool has_render_node(const std::string& dri_dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dri_dir, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;  // no such folder, or nothing in it that renders
}

void draw_on_cpu_without_gpu() {
  const auto is_set = [](const char* name) { return std::getenv(name) != nullptr; };
  for (const EnvironmentSetting& setting :
       cpu_drawing_environment(has_render_node("/dev/dri"), is_set)) {
    setenv(setting.name, setting.value, 0);
  }
}

}  // namespace tindrel::gtk
