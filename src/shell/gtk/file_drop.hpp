// Files dropped on the window, handed to the page. This web view passes a drop's file list to
// the page as text only (the file names are withheld), so the shell reads the dropped files
// itself and gives them to the page, which uploads them as if they had come with the drop.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace tindrel::gtk {

struct DroppedFile {
  std::string name;
  std::string type;
  // Empty with `too_large` when the file was not read.
  std::string base64;
  bool too_large = false;
};

// Takes over drops that carry local files; every other drop stays the web view's own.
void install_file_drop(WebKitWebView* view);

// The script that hands the files to the page: a "tindrel-files" event on its window.
std::string dropped_files_script(const std::vector<DroppedFile>& files);

}  // namespace tindrel::gtk
