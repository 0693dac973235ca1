/*
 * Sorts web view addresses by the origin that origin_of extracts. Any frame may show the asset
 * origin, any http(s) origin or a page-built frame, the main frame keeps to the asset origin, and
 * new windows go to a popup for the widget host and its subdomains or to the system browser.
 */
#include "lib/navigation_policy.hpp"

#include <string>

#include "lib/asset_store.hpp"
#include "lib/settings.hpp"

namespace tindrel {
namespace {

bool is_web(const std::string& origin) {
  return origin.starts_with("http://") || origin.starts_with("https://");
}

std::string_view host_of(std::string_view origin) {
  // Callers pass only origins that passed is_web, so "://" is present and find never returns npos
  // here.
  origin.remove_prefix(origin.find("://") + 3);
  // A bracketed IPv6 host keeps its brackets and ends at ']' rather than at its first colon, so
  // [::1]:8080 gives [::1].
  if (origin.starts_with('[')) return origin.substr(0, origin.find(']') + 1);
  return origin.substr(0, origin.find(':'));
}

bool scheme_is(std::string_view uri, std::string_view scheme) {
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = uri[i] >= 'A' && uri[i] <= 'Z' ? static_cast<char>(uri[i] + 32) : uri[i];
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace

FrameNavigation classify_navigation(std::string_view uri) {
  const std::string origin = origin_of(uri);
  if (origin == kAssetOrigin || is_web(origin)) return FrameNavigation::kAllow;
  // Frames that the page builds itself carry no address of their own.
  if (uri == "about:blank" || uri == "about:srcdoc" || scheme_is(uri, "data") ||
      scheme_is(uri, "blob")) {
    return FrameNavigation::kAllow;
  }
  return FrameNavigation::kRefuse;
}

bool main_frame_may_show(std::string_view uri) {
  return origin_of(uri) == kAssetOrigin;
}

NewWindow classify_new_window(std::string_view uri, std::string_view widget_host) {
  const std::string origin = origin_of(uri);
  if (!is_web(origin)) return NewWindow::kRefuse;
  const std::string_view host = host_of(origin);
  const bool widget =
      !widget_host.empty() &&
      (host == widget_host || (host.size() > widget_host.size() && host.ends_with(widget_host) &&
                               host[host.size() - widget_host.size() - 1] == '.'));
  return widget ? NewWindow::kPopup : NewWindow::kSystemBrowser;
}

FrameNavigation classify_popup_navigation(std::string_view uri) {
  if (is_web(origin_of(uri)) || uri == "about:blank") return FrameNavigation::kAllow;
  return FrameNavigation::kRefuse;
}

}  // namespace tindrel
