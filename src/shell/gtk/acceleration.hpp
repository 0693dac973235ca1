// Whether the web view composites its page with the GPU.
//
// Without a render node every GL call is answered by a software rasteriser: compositing then
// runs shaders through a compiler on the CPU, in the web process and in the window's. On such a
// machine the page is shown several hundred milliseconds sooner, and drawn with less work, when
// the web view paints without GL.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace tindrel::gtk {

// Whether `dri_dir` holds a render node ("renderD128" and on).
bool has_render_node(const std::string& dri_dir);

// The policy for a machine with or without a render node; none where the web view's own
// choice stands.
std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy(bool has_render_node);

// Sets the policy this machine calls for on a view's settings.
void choose_acceleration(WebKitSettings* settings);

}  // namespace tindrel::gtk
