// The bridge probe's `run`: the shipping one, except that the content policy also admits
// frames from the test's own server, which hosts the foreign frame that attacks the bridge.
#include "lib/embedded.hpp"
#include "lib/run.hpp"
#include "lib/run_with.hpp"

#ifndef TINDREL_PROBE_FRAME_ORIGIN
#error "the build passes the test server's origin"
#endif

namespace tindrel {

void run() {
  SettingsTexts texts;
  texts.extra_frame_origin = TINDREL_PROBE_FRAME_ORIGIN;
  detail::run_with(generated::embedded_asset_store(), generated::embedded_icons(), texts);
}

}  // namespace tindrel
