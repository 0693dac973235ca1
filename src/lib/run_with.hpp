// `run` with its inputs spelled out, so that a test executable can hand it texts that do
// not parse. The shipping program only ever calls `run`.
#pragma once

#include "lib/app_context.hpp"

namespace tindrel::detail {

void run_with(AssetStore assets, EmbeddedIcons icons, SettingsTexts texts);

}  // namespace tindrel::detail
