// The shell layer on Windows, until the window backend is written on a Windows machine (see
// README.md beside this file). Until then `run` reports that no window can be opened, so the
// executable fails the way a missing web view would: status 101 and a description.
#include "shell/shell.hpp"

namespace tindrel::shell {

Status run(Builder, AppContext) {
  // FIXME: the Win32 window, tray icon and WebView2 host of README.md.
  return Error{"shell", "this build has no window backend for Windows"};
}

}  // namespace tindrel::shell
