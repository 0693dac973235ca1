/*
 * Makes every download in a web context ask the user where it goes. Each download's destination
 * decision opens a modal native save dialog and returns TRUE, which leaves the download waiting.
 * The dialog's response handler then either sets a file URI as the destination or cancels the
 * download. An Asking record carries the references that keep the download and the dialog alive
 * across that wait, and the response handler frees it.
 */
#include "shell/gtk/downloads.hpp"

#include <memory>

#include "shell/gtk/gobject.hpp"

namespace tindrel::gtk {
namespace {

// A download waiting for the user's answer, and the dialog asking for it.
struct Asking {
  GObjectPtr<WebKitDownload> download;
  GObjectPtr<GtkFileChooserNative> dialog;
};

// Takes ownership of the Asking record, so its references to the download and the dialog are
// dropped when this returns. A response other than accept, or a filename that cannot be turned
// into a URI, cancels the download.
void answered(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The emission holds the dialog until the handler returns.
  std::unique_ptr<Asking> asking(static_cast<Asking*>(data));
  WebKitDownload* download = asking->download.get();
  GCharPtr path(response == GTK_RESPONSE_ACCEPT
                    ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                    : nullptr);
  GCharPtr uri(path ? g_filename_to_uri(path.get(), nullptr, nullptr) : nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return;
  }
  // The dialog has already asked before replacing a file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  // gtk_widget_get_toplevel returns the view itself when the view is in no window, so the result
  // is used as the parent only when it really is a toplevel.
  GtkWindow* parent = top != nullptr && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, folder != nullptr ? folder : g_get_home_dir());
  gtk_file_chooser_set_current_name(chooser, suggested != nullptr ? suggested : "");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The signal only lends the download, so the record takes its own reference to it. The dialog's
  // initial reference moves into the record.
  auto* asking = new Asking{GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download))),
                            GObjectPtr<GtkFileChooserNative>(dialog)};
  g_signal_connect(dialog, "response", G_CALLBACK(answered), asking);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // The download waits until the answer sets its destination or cancels it.
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
}

}  // namespace

void ask_where_downloads_go(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

}  // namespace tindrel::gtk
