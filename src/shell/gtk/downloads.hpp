// Where a download goes. The page saves messages as files and links to attachments for
// download; a desktop program asks where to put such a file instead of writing it unseen into
// a folder the user never chose.
#pragma once

#include <webkit2/webkit2.h>

namespace tindrel::gtk {

// Every download started in the views of `context` opens a save dialog over its window, with
// the suggested name in the user's download folder. Cancelling the dialog cancels the download.
void ask_where_downloads_go(WebKitWebContext* context);

}  // namespace tindrel::gtk
