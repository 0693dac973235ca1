// The floor of the shell's start-up figure: the least a GTK + WebKitGTK program can do to show
// the same built page. Serves dist/ from disk under a custom scheme, one window, nothing else.
//
//   tindrel-floor <dist folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

std::string root;

const char* content_type(const std::string& path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* file = g_build_filename(root.c_str(), path.c_str(), nullptr);
  gchar* data = nullptr;
  gsize size = 0;
  if (path.find("..") != std::string::npos || !g_file_get_contents(file, &data, &size, nullptr)) {
    g_free(file);
    gchar* doc = g_build_filename(root.c_str(), "index.html", nullptr);
    g_file_get_contents(doc, &data, &size, nullptr);
    g_free(doc);
    path = "/index.html";
  } else {
    g_free(file);
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, content_type(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: tindrel-floor <dist folder>\n");
    return 2;
  }
  root = argv[1];
  gtk_init(nullptr, nullptr);

  gchar* data_dir = g_build_filename(g_get_user_data_dir(), "tindrel-floor", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "tindrel-floor", nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

  GtkWidget* view = webkit_web_view_new_with_context(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();

  g_object_unref(context);
  g_object_unref(manager);
  g_free(data_dir);
  g_free(cache_dir);
  return 0;
}
