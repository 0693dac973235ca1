// Tables generated at build time from icons/ (see src/tools/icon_packer.cpp).
#pragma once

#include "lib/app_context.hpp"
#include "lib/embedded_assets.hpp"

namespace tindrel::generated {

EmbeddedIcons embedded_icons();

}  // namespace tindrel::generated
