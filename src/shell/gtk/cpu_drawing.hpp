// How the web view draws on a machine without a GPU.
//
// Without a render node every GL call is answered by a software rasteriser: the web process's
// GPU painting then runs shaders through a compiler on the CPU, and the toolkit still opens a
// software GL of its own in the window's process. On such a machine the page is drawn sooner by
// painting on the CPU and by leaving the toolkit's GL off. The choice has to be made before the
// toolkit starts and before the first web process is spawned: both read it once, from the
// environment.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tindrel::gtk {

struct EnvironmentSetting {
  const char* name;
  const char* value;
  bool operator==(const EnvironmentSetting&) const = default;
};

// What to set, given whether the machine has a GPU render node. A variable the user has set
// already, to any value, is left as it is.
std::vector<EnvironmentSetting> cpu_drawing_environment(
    bool has_render_node, const std::function<bool(const char*)>& is_set);

// Whether `dri_dir` holds a render node ("renderD128" and on).
bool has_render_node(const std::string& dri_dir);

// Applies the choice for this machine. Call it first thing, while the process has one thread.
void draw_on_cpu_without_gpu();

}  // namespace tindrel::gtk
