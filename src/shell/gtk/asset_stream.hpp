// The body of an asset as the web view reads it: a GIO input stream that decodes the stored
// stream piece by piece, so the first bytes go out at once and nothing decoded outlives the
// response.
#pragma once

#include <gio/gio.h>

#include "lib/asset_store.hpp"

namespace tindrel::gtk {

// A new stream (owned by the caller) reading `decoder` to its end. A stored stream that turns
// out broken fails the read with G_IO_ERROR_INVALID_DATA instead of ending the body early.
GInputStream* asset_input_stream_new(AssetDecoder decoder);

}  // namespace tindrel::gtk
