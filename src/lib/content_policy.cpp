#include "lib/content_policy.hpp"

#include "lib/asset_store.hpp"

namespace tindrel {
namespace {

bool plain_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// "http(s)://host[:port]" of an endpoint, or nothing when it is not such an address.
std::string web_origin(std::string_view uri) {
  std::string origin = origin_of(uri);
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.starts_with(scheme) && plain_host(std::string_view(origin).substr(scheme.size())))
      return origin;
  }
  return {};
}

}  // namespace

std::string content_security_policy(std::span<const std::string_view> script_hashes,
                                    const PolicySources& sources) {
  const std::string api = web_origin(sources.api_endpoint);
  const bool widget = plain_host(sources.widget_host);
  const std::string extra_frame = web_origin(sources.extra_frame_origin);

  // Appends only: GCC 12 misreports `"literal" + std::string` at -O3 (its bug 105651).
  std::string out;
  const auto add = [&out](std::string_view text) { out.append(text); };
  const auto add_widget = [&](std::string_view prefix) {
    add(prefix);
    add(sources.widget_host);
  };

  add("default-src 'none'; script-src 'self'");
  for (std::string_view hash : script_hashes) {
    add(" ");
    add(hash);
  }
  if (widget) add_widget(" https://");
  // No 'unsafe-inline' anywhere: inline scripts, event-handler attributes and style
  // attributes in markup do not apply. Styles set from our scripts are not affected.
  add("; style-src 'self'; font-src 'self'");
  // Images come from anywhere on https (links in messages, GIFs) and from the service (its
  // uploads); data: only for the document's own icon.
  add("; img-src 'self' data: https:");
  if (!api.empty()) {
    add(" ");
    add(api);
  }
  add("; connect-src");
  if (api.empty()) {
    add(" 'none'");
  } else {
    // The realtime endpoint is the API's origin with the scheme of its WebSocket.
    add(" ");
    add(api);
    add(" ws");
    add(std::string_view(api).substr(4));
  }
  add("; frame-src");
  // The widget draws its button in a frame on a subdomain of its host.
  if (widget) {
    add_widget(" https://");
    add_widget(" https://*.");
  }
  if (!extra_frame.empty()) {
    add(" ");
    add(extra_frame);
  }
  if (!widget && extra_frame.empty()) add(" 'none'");
  add("; object-src 'none'; base-uri 'none'; form-action 'none'");
  return out;
}

}  // namespace tindrel
