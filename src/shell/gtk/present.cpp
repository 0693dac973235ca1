#include "shell/gtk/present.hpp"

#include <gdk/gdkx.h>

namespace tindrel::gtk {

// Window managers refuse to focus a window for an application's request without a recent
// time stamp, or when it sits on another workspace (focus-stealing prevention). On X11 the
// window first comes to the current workspace and the request carries the server's time.
void present_window(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  guint32 time = GDK_CURRENT_TIME;
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    gdk_x11_window_move_to_current_desktop(native);
    time = gdk_x11_get_server_time(native);
  }
  gtk_window_present_with_time(window, time);
}

}  // namespace tindrel::gtk
