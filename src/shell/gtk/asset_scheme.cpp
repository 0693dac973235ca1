/*
 * Completes web view requests to the custom asset scheme from the asset store. An error of kind
 * "missing" becomes not found. Any other stream_asset error becomes invalid data carrying its
 * message. A found asset gets a 200 response with its content type, an optional
 * Content-Security-Policy header and a stream over its body.
 */
#include "shell/gtk/asset_scheme.hpp"

#include <utility>

#include "shell/gtk/asset_stream.hpp"
#include "shell/gtk/gobject.hpp"

namespace tindrel::gtk {

void refuse_asset_request(WebKitURISchemeRequest* request) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not served"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer_asset_request(WebKitURISchemeRequest* request, const AssetStore& store,
                          std::string_view path,
                          const std::optional<std::string>& content_security_policy) {
  Result<StreamedAsset> served = stream_asset(store, path);
  if (!served) {
    if (served.error().kind == "missing") return refuse_asset_request(request);
    GErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, served.error().message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  StreamedAsset& asset = served.value();
  // The size is read before the body is moved into the stream; the response needs it up front.
  const auto size = static_cast<gint64>(asset.body.size());
  GObjectPtr<GInputStream> stream(asset_input_stream_new(std::move(asset.body)));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
  if (content_security_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                content_security_policy->c_str());
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace tindrel::gtk
