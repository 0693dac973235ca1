/*
 * Tests when painting is moved to the CPU. cpu_drawing_environment returns the environment
 * settings to apply, and has_render_node tells whether a DRM render node exists in a given folder.
 * Settings are returned only when no render node exists, and a variable the user has already set
 * is never returned. The check for a user's setting is passed in as a function, so tests can fake
 * the environment without touching the real one.
 */
#include "shell/gtk/cpu_drawing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace tindrel::gtk {
namespace {

using Settings = std::vector<EnvironmentSetting>;

TEST(CpuDrawing, OnlyWithoutARenderNodeAndNeverOverTheUsersOwnSetting) {
  // The full result when nothing is set; expected vectors are compared with order, so this order
  // matters.
  const Settings both{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}, {"GDK_GL", "disable"}};
  const struct {
    bool render_node;
    std::set<std::string> user_set;
    Settings expected;
  } cases[] = {
      {true, {}, {}},
      {true, {"GDK_GL"}, {}},
      {false, {}, both},
      // A user who asked for GPU painting, or for the toolkit's GL, keeps it.
      {false, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING"}, {{"GDK_GL", "disable"}}},
      {false, {"GDK_GL"}, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}},
      {false, {"GDK_GL", "WEBKIT_SKIA_ENABLE_CPU_RENDERING"}, {}},
  };
  for (const auto& c : cases) {
    // Reports a variable as set only if this case lists it.
    const auto is_set = [&](const char* name) { return c.user_set.contains(name); };
    EXPECT_EQ(cpu_drawing_environment(c.render_node, is_set), c.expected);
  }
}

TEST(CpuDrawing, RenderNodesAreFoundByName) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tindrel-dri-" + std::to_string(::getpid()));
  // A folder named by process id keeps parallel runs apart, and removing it first clears
  // leftovers.
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(has_render_node(dir.string()));  // no such folder: a machine without DRM

  std::filesystem::create_directories(dir / "by-path");
  std::ofstream(dir / "card0").put('\n');
  EXPECT_FALSE(has_render_node(dir.string()));  // a display device alone renders nothing

  // Only an entry with a render node name makes the result true.
  std::ofstream(dir / "renderD128").put('\n');
  EXPECT_TRUE(has_render_node(dir.string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tindrel::gtk
