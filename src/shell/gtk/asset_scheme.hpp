// How the shell answers a request of the web view to the asset origin.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "lib/asset_store.hpp"

namespace tindrel::gtk {

// Answers `request` for the (still percent-encoded) asset path `path`: status, decoded length
// and content type at once, the body decoded piece by piece as the web view reads it. With a
// content security policy, the policy goes out as a header.
void answer_asset_request(WebKitURISchemeRequest* request, const AssetStore& store,
                          std::string_view path,
                          const std::optional<std::string>& content_security_policy);

// Fails `request` as not found.
void refuse_asset_request(WebKitURISchemeRequest* request);

}  // namespace tindrel::gtk
