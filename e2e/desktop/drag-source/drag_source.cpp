// A window that offers one file for dragging, the way a file manager does, or with --text a
// piece of text, the way an editor does: the desktop test presses the mouse on it and carries
// what it offers onto the shell's window.
#include <gtk/gtk.h>

#include <memory>

namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

gchar* offered_uri = nullptr;
const gchar* offered_text = nullptr;

void give_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {offered_uri, nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void give_text(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gtk_selection_data_set_text(data, offered_text, -1);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool text = argc == 3 && g_strcmp0(argv[1], "--text") == 0;
  if (argc != 2 && !text) {
    g_printerr("usage: tindrel-drag-source FILE | --text TEXT\n");
    return 2;
  }
  std::unique_ptr<gchar, GFree> uri;
  if (text) {
    offered_text = argv[2];
  } else {
    std::unique_ptr<GFile, Unref> file(g_file_new_for_commandline_arg(argv[1]));
    uri.reset(g_file_get_uri(file.get()));
    offered_uri = uri.get();
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), text ? "Text source" : "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  if (text) {
    gtk_drag_source_add_text_targets(area);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(give_text), nullptr);
  } else {
    gtk_drag_source_add_uri_targets(area);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(give_uri), nullptr);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
