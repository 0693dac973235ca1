// The floors of the shell's figures: the least a GTK + WebKitGTK program can do to show a page.
// One window, one web view, a custom scheme, nothing else.
//
//   tindrel-floor --static                 a static dark page with a few lines of text (the
//                                          physical floor)
//   tindrel-floor <dist folder>            the built page, served from disk
//   tindrel-floor <dist folder> <server> <key>
//                                          the built page, logged in: the server and the key
//                                          are put in its local storage before it starts
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/acceleration.hpp"

namespace {

std::string root;  // empty: the static page

// Text on the theme's background, about as much as the login view shows.
constexpr const char* kStaticPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>floor</title><style>"
    "html,body{margin:0;height:100%;background:#0f0f0f;color:#e8e8e8;font:15px sans-serif}"
    "main{width:380px;margin:160px auto;padding:32px;background:#1a1a1a;border-radius:12px}"
    "h1{font-size:24px;margin:0 0 8px}p{color:#9a9a9a;margin:0 0 16px}"
    "</style></head><body><main><h1>tindrel</h1><p>Sign in with your account</p>"
    "<p>A static page of the floor program: no script, no style sheet, no font to load.</p>"
    "</main></body></html>";

const char* content_type(const std::string& path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

void finish(WebKitURISchemeRequest* request, gchar* data, gsize size, const char* type) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  if (root.empty()) {
    finish(request, g_strdup(kStaticPage), std::char_traits<char>::length(kStaticPage),
           "text/html");
    return;
  }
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
  finish(request, data, size, content_type(path));
}

}  // namespace

int main(int argc, char** argv) {
  const bool static_page = argc == 2 && std::string(argv[1]) == "--static";
  if (!static_page && argc != 2 && argc != 4) {
    g_printerr("usage: tindrel-floor --static | <dist folder> [<server> <key>]\n");
    return 2;
  }
  if (!static_page) root = argv[1];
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

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (argc == 4) {
    gchar* server = g_strescape(argv[2], nullptr);
    gchar* key = g_strescape(argv[3], nullptr);
    gchar* source = g_strdup_printf(
        "localStorage.setItem('td_server', \"%s\"); localStorage.setItem('td_apikey', \"%s\");",
        server, key);
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_free(source);
    g_free(key);
    g_free(server);
  }

  // Drawn the way the shell draws on this machine, so the figures compare pages and shells,
  // not ways of drawing.
  WebKitSettings* settings = webkit_settings_new();
  tindrel::gtk::choose_acceleration(settings);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();

  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_object_unref(manager);
  g_free(data_dir);
  g_free(cache_dir);
  return 0;
}
