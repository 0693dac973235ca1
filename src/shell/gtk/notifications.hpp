// The page's notifications on the desktop's notification service (org.freedesktop.Notifications
// on the session bus), with the application's name and icon; a click brings the window forward
// and hands the click to the page, which opens the notification's channel.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_context.hpp"
#include "shell/gtk/gobject.hpp"

namespace tindrel::gtk {

struct NotificationIdentity {
  std::string app_name;       // the product name
  std::string desktop_entry;  // the application identifier, the launcher's name
  const Icon* icon = nullptr;
  std::string cache_dir;  // where the icon file for the service is written
};

class Notifications {
 public:
  Notifications(WebKitWebView* view, GtkWindow* window, NotificationIdentity identity);
  // Withdraws the notifications still shown: their clicks would have no window to open.
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  struct Shown;

 private:
  static gboolean on_show(WebKitWebView*, WebKitNotification* notification, gpointer self);
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant* parameters, gpointer self);

  void show(WebKitNotification* notification);
  void send(Shown* shown);
  void withdraw(std::uint32_t id);
  void clicked(std::uint32_t id);
  const std::string& icon_uri();

  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GtkWindow> window_;
  NotificationIdentity identity_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancel_;
  gulong show_handler_ = 0;
  guint subscription_ = 0;
  bool capabilities_known_ = false;
  bool capabilities_asked_ = false;
  bool body_markup_ = false;
  std::string icon_uri_;
  std::string activation_token_;
  // Waiting for the service's capabilities, then for its id; then shown, by id.
  std::vector<std::unique_ptr<Shown>> waiting_;
  std::map<std::uint32_t, std::unique_ptr<Shown>> shown_;
};

// The body as the service reads it: escaped where it would take markup from it.
std::string notification_body(const std::string& text, bool service_reads_markup);

}  // namespace tindrel::gtk
