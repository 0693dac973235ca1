// Tables generated at build time from dist/ and icons/ (see src/tools/).
#pragma once

#include "lib/app_context.hpp"
#include "lib/asset_store.hpp"

namespace tindrel::generated {

AssetStore embedded_asset_store();
EmbeddedIcons embedded_icons();

}  // namespace tindrel::generated
