// The content security policy of the asset origin: what the page may load and run. Built
// once from the asset store's script list and the build's service endpoint, so that an
// injection into the page (a markup bug, a hostile message) can neither run a script of its
// own nor send anything to another host.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tindrel {

struct PolicySources {
  std::string_view api_endpoint;  // "http://host:port" of the service; its ws form is added
  std::string_view widget_host;   // host of the login widget's script and frames
  // A further frame origin; only test pages use it (to host a foreign frame of their own).
  std::string_view extra_frame_origin;
};

// The policy's text, one header value. Endpoints that do not parse as http(s) are left out
// rather than widening the policy.
std::string content_security_policy(std::span<const std::string_view> script_hashes,
                                    const PolicySources& sources);

}  // namespace tindrel
