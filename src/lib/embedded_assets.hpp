// The table generated at build time from dist/ (see src/tools/asset_packer.cpp).
#pragma once

#include "lib/asset_store.hpp"

namespace tindrel::generated {

AssetStore embedded_asset_store();

}  // namespace tindrel::generated
