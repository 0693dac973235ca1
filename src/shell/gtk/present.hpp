// Bringing a window forward when the user asks for it again (a second launch, a click on a
// notification). Its own file: on X11 it needs the X headers, which must not leak their
// macros into the rest of the shell.
#pragma once

#include <gtk/gtk.h>

namespace tindrel::gtk {

// To the front of the current workspace, also when minimised or on another workspace.
void present_window(GtkWindow* window);

}  // namespace tindrel::gtk
