/*
 * Runs the shell with the embedded assets and icons and the default settings texts.
 */
#include "lib/embedded.hpp"
#include "lib/run.hpp"
#include "lib/run_with.hpp"

namespace tindrel {

void run() {
  detail::run_with(generated::embedded_asset_store(), generated::embedded_icons(), SettingsTexts{});
}

}  // namespace tindrel
