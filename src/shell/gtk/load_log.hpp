// For the desktop tests only, and only when the environment asks for it: a record of every
// resource the window's page starts to load and of when its login view was on screen, so a
// test can tell what the page asked for before its first paint. Without TINDREL_LOAD_LOG in
// the environment nothing is attached. Only a test variant of the executable has it
// (load_log.cpp); the shipping shell links load_log_none.cpp, which attaches nothing.
#pragma once

#include <webkit2/webkit2.h>

namespace tindrel::gtk {

// With TINDREL_LOAD_LOG naming a file, appends to it "<epoch ms> <uri>" for each resource
// load the view starts and, once the login view has been painted, "painted <epoch ms>".
void log_loads_if_asked(WebKitWebView* view);

}  // namespace tindrel::gtk
