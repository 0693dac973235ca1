// The shipping shell reads no environment: its windows log nothing. The desktop tests' variant
// links load_log.cpp in place of this file.
#include "shell/gtk/load_log.hpp"

namespace tindrel::gtk {

void log_loads_if_asked(WebKitWebView*) {}

}  // namespace tindrel::gtk
