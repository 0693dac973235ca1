#include "shell/gtk/file_drop.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

#include "shell/gtk/gobject.hpp"

namespace tindrel::gtk {
namespace {

// Files are handed over inside a script; beyond this they are reported, not read.
constexpr goffset kMaxDroppedFile = 64 * 1024 * 1024;
constexpr const char* kUrisKey = "tindrel-drop-uris";
constexpr const char* kContextKey = "tindrel-drop-context";

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The drop's URI list, kept from the data the web view asked for when the drag came in.
void on_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                      guint, guint, gpointer) {
  GCharPtr target(gdk_atom_name(gtk_selection_data_get_target(data)));
  if (target == nullptr || std::string_view(target.get()) != "text/uri-list") return;
  g_object_set_data_full(G_OBJECT(view), kUrisKey, gtk_selection_data_get_uris(data),
                         reinterpret_cast<GDestroyNotify>(g_strfreev));
  // Held, not just noted: a drag that ends elsewhere leaves its list here, and a later drag of
  // text must not be taken for it because its context came to the same address.
  g_object_set_data_full(G_OBJECT(view), kContextKey, g_object_ref(context), g_object_unref);
}

std::vector<DroppedFile> read_files(gchar** uris) {
  std::vector<DroppedFile> files;
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path == nullptr || !g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) continue;
    GObjectPtr<GFile> file(g_file_new_for_path(path.get()));
    GObjectPtr<GFileInfo> info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
        G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info == nullptr) continue;
    DroppedFile dropped;
    dropped.name = g_file_info_get_display_name(info.get());
    if (g_file_info_get_size(info.get()) > kMaxDroppedFile) {
      dropped.too_large = true;
      files.push_back(std::move(dropped));
      continue;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.get(), &contents, &length, nullptr)) continue;
    GCharPtr owned(contents);
    GCharPtr guessed(g_content_type_guess(path.get(), reinterpret_cast<const guchar*>(contents),
                                          length, nullptr));
    GCharPtr mime(guessed ? g_content_type_get_mime_type(guessed.get()) : nullptr);
    dropped.type = mime ? mime.get() : "application/octet-stream";
    GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(contents), length));
    dropped.base64 = encoded.get();
    files.push_back(std::move(dropped));
  }
  return files;
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (g_object_get_data(G_OBJECT(view), kContextKey) != context) return FALSE;
  auto files = read_files(static_cast<gchar**>(g_object_get_data(G_OBJECT(view), kUrisKey)));
  g_object_set_data(G_OBJECT(view), kUrisKey, nullptr);
  g_object_set_data(G_OBJECT(view), kContextKey, nullptr);
  // A drop without local files (a link, text) is the web view's to handle.
  if (files.empty()) return FALSE;
  auto script = dropped_files_script(files);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  gtk_drag_finish(context, TRUE, FALSE, time);
  // Handled: the web view's own handler does not run, so it never opens the file; the page
  // sees the drag leave.
  return TRUE;
}

}  // namespace

std::string dropped_files_script(const std::vector<DroppedFile>& files) {
  std::string list = "[";
  for (const auto& f : files) {
    if (list.size() > 1) list += ',';
    list += "{\"name\":";
    append_json_string(list, f.name);
    list += ",\"type\":";
    append_json_string(list, f.type);
    list += f.too_large ? ",\"tooLarge\":true,\"data\":\"" : ",\"data\":\"";
    list += f.base64;
    list += "\"}";
  }
  list += ']';
  return "window.dispatchEvent(new CustomEvent('tindrel-files',{detail:" + list + "}));";
}

void install_file_drop(WebKitWebView* view) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}  // namespace tindrel::gtk
