/*
 * Tests how hardware drawing is chosen. acceleration_policy forces the web view's acceleration off
 * only when no render node exists, and otherwise leaves the default. has_render_node looks in a
 * given directory for a render node entry.
 */
#include "shell/gtk/acceleration.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tindrel::gtk {
namespace {

TEST(Acceleration, OnlyAMachineWithoutARenderNodeGoesWithoutGl) {
  EXPECT_EQ(acceleration_policy(false), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(acceleration_policy(true), std::nullopt);
}

TEST(Acceleration, RenderNodesAreFoundByName) {
  // A folder named by process id keeps parallel runs apart, and removing it first clears anything
  // an earlier run left behind.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tindrel-dri-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(has_render_node(dir.string()));  // no such folder: a machine without DRM

  // A subfolder and a display device must not count as a render node.
  std::filesystem::create_directories(dir / "by-path");
  std::ofstream(dir / "card0").put('\n');
  EXPECT_FALSE(has_render_node(dir.string()));  // a display device alone renders nothing

  // An entry with a render node name is enough, even though it is a plain file here.
  std::ofstream(dir / "renderD128").put('\n');
  EXPECT_TRUE(has_render_node(dir.string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tindrel::gtk
