/*
 * Shows a web view's page notifications through the freedesktop notification service on the
 * session bus and passes clicks back to the page. The first notification connects the bus,
 * subscribes to the service's signals and asks for its capabilities. Notifications that arrive
 * before that answer wait in waiting_, and the answer sends all of them. Each Notify answer moves
 * its Shown from waiting_ into shown_ under the service's id. The page's closed signal and the
 * service's ActionInvoked, ActivationToken and NotificationClosed signals act on shown_.
 * Destruction cancels calls under way, closes shown notifications and hands waiting entries to
 * their callbacks.
 */
#include "shell/gtk/notifications.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/gtk/present.hpp"

namespace tindrel::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kIconSide = 128;

// Wraps the icon's bytes without copying and with no destroy function, so the pixbuf must not
// outlive icon.rgba; rows are width*4 bytes of 8-bit RGBA.
GdkPixbuf* pixbuf_of(const Icon& icon) {
  return gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                  static_cast<int>(icon.width), static_cast<int>(icon.height),
                                  static_cast<int>(icon.width * 4), nullptr, nullptr);
}

}  // namespace

// With markup read, the page's text is escaped so it shows literally; for example 'a<b' becomes
// 'a&lt;b'.
std::string notification_body(const std::string& text, bool service_reads_markup) {
  if (!service_reads_markup) return text;
  GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
  return escaped.get();
}

// One page notification on its way to the service or shown by it.
struct Notifications::Shown {
  Shown(Notifications* o, WebKitNotification* n)
      : owner(o), notification(WEBKIT_NOTIFICATION(g_object_ref(n))) {}
  ~Shown() {
    if (closed_handler != 0) g_signal_handler_disconnect(notification.get(), closed_handler);
  }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

  // Set to null by the destructor so late callbacks know the owner is gone.
  Notifications* owner;
  GObjectPtr<WebKitNotification> notification;
  // Disconnected in the destructor, so the page's closed signal never reaches a freed Shown.
  gulong closed_handler = 0;
  std::uint32_t id = 0;      // the service's id, once it answered
  bool page_closed = false;  // closed by the page before the service answered
};

// The view and window are referenced so both stay valid for as long as this object uses them.
Notifications::Notifications(WebKitWebView* view, GtkWindow* window, NotificationIdentity identity)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      window_(GTK_WINDOW(g_object_ref(window))),
      identity_(std::move(identity)),
      cancel_(g_cancellable_new()) {
  show_handler_ = g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

Notifications::~Notifications() {
  // A view that went with its window has already dropped its handlers.
  if (g_signal_handler_is_connected(view_.get(), show_handler_)) {
    g_signal_handler_disconnect(view_.get(), show_handler_);
  }
  // Cancelling first sends pending GetCapabilities and Notify callbacks down their cancelled path,
  // away from this object.
  g_cancellable_cancel(cancel_.get());
  if (bus_) {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    for (const auto& [id, shown] : shown_) {
      g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification",
                             g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             nullptr, nullptr);
    }
    // None of the CloseNotification calls waits for a reply, so the flush gets them onto the bus
    // before the connection may go.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  }
  // Answers still under way were cancelled; their callbacks only free their own data.
  for (auto& shown : waiting_) shown->owner = nullptr;
  // A pending Notify callback holds the raw pointer and deletes the entry itself, so the list
  // gives up ownership instead of deleting.
  for (auto& shown : waiting_) static_cast<void>(shown.release());
}

// The bus is connected lazily on the first notification. FALSE leaves the notification to WebKit's
// own handling, and TRUE claims it.
gboolean Notifications::on_show(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  auto* notifications = static_cast<Notifications*>(self);
  if (!notifications->bus_) {
    notifications->bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!notifications->bus_) return FALSE;  // no session bus: left to the web view
    notifications->subscription_ = g_dbus_connection_signal_subscribe(
        notifications->bus_.get(), kService, kInterface, nullptr, kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, notifications, nullptr);
  }
  notifications->show(notification);
  return TRUE;
}

void Notifications::show(WebKitNotification* notification) {
  auto shown = std::make_unique<Shown>(this, notification);
  Shown* raw = shown.get();
  // The page closes its notification after a click, or on its own; the service's copy goes too.
  raw->closed_handler =
      g_signal_connect(notification, "closed", G_CALLBACK(+[](WebKitNotification*, gpointer data) {
                         auto* s = static_cast<Shown*>(data);
                         if (s->owner == nullptr) return;
                         // Before the Notify answer there is no id to close, so the flag tells the
                         // answer to close the notification at once.
                         if (s->id == 0) {
                           s->page_closed = true;
                           return;
                         }
                         s->owner->withdraw(s->id);
                       }),
                       raw);
  waiting_.push_back(std::move(shown));

  if (capabilities_known_) {
    send(raw);
    return;
  }
  // Only the first notification starts the query; later ones wait in waiting_ until its callback
  // sends them.
  if (capabilities_asked_) return;
  capabilities_asked_ = true;
  // Whether the service reads markup in bodies decides how a message's text is escaped.
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Cancelled means the owner is being destroyed, so self is not touched.
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;
        }
        auto* n = static_cast<Notifications*>(self);
        if (reply != nullptr) {
          GVariantIter* caps = nullptr;
          const gchar* cap = nullptr;
          g_variant_get(reply, "(as)", &caps);
          while (g_variant_iter_next(caps, "&s", &cap)) {
            if (g_strcmp0(cap, "body-markup") == 0) n->body_markup_ = true;
          }
          g_variant_iter_free(caps);
          g_variant_unref(reply);
        }
        // Other errors still mark the capabilities as known, with body_markup_ left false, so
        // waiting notifications go out as plain text.
        if (error != nullptr) g_error_free(error);
        n->capabilities_known_ = true;
        // The pointers are copied first because send erases page-closed entries from waiting_.
        std::vector<Shown*> queued;
        for (auto& s : n->waiting_) queued.push_back(s.get());
        for (Shown* s : queued) n->send(s);
      },
      this);
}

const std::string& Notifications::icon_uri() {
  // After the first success the cached URI is returned. With no icon or empty pixels the result is
  // the empty string, which send passes as the icon.
  if (!icon_uri_.empty() || identity_.icon == nullptr || identity_.icon->rgba.empty()) {
    return icon_uri_;
  }
  const Icon& icon = *identity_.icon;
  // An FNV-1a style hash over every 61st byte names the file by its content without reading every
  // pixel; an icon already cached under that name is reused.
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 61) hash = (hash ^ icon.rgba[i]) * 16777619u;
  char name[48];
  std::snprintf(name, sizeof name, "notification-icon-%08x.png", hash);
  GCharPtr path(g_build_filename(identity_.cache_dir.c_str(), name, nullptr));
  bool ready = g_file_test(path.get(), G_FILE_TEST_EXISTS);
  if (!ready) {
    GObjectPtr<GdkPixbuf> full(pixbuf_of(icon));
    GObjectPtr<GdkPixbuf> small(
        gdk_pixbuf_scale_simple(full.get(), kIconSide, kIconSide, GDK_INTERP_BILINEAR));
    // The PNG is written to a .part file and renamed, so a partly written file never appears under
    // the final name.
    const std::string partial = std::string(path.get()) + ".part";
    ready = small && gdk_pixbuf_save(small.get(), partial.c_str(), "png", nullptr, nullptr) &&
            g_rename(partial.c_str(), path.get()) == 0;
  }
  if (ready) {
    GCharPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
    if (uri) icon_uri_ = uri.get();
  }
  return icon_uri_;
}

void Notifications::send(Shown* shown) {
  // The page closed this notification before capabilities were known, so it never reaches the
  // service.
  if (shown->page_closed) {
    auto at = std::find_if(waiting_.begin(), waiting_.end(),
                           [&](const auto& s) { return s.get() == shown; });
    if (at != waiting_.end()) waiting_.erase(at);
    return;
  }
  WebKitNotification* n = shown->notification.get();
  const std::string body = notification_body(
      webkit_notification_get_body(n) != nullptr ? webkit_notification_get_body(n) : "",
      body_markup_);
  const char* title = webkit_notification_get_title(n);
  if (title == nullptr || *title == '\0') title = identity_.app_name.c_str();

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Only the "default" key, reported by ActionInvoked, counts as a click in on_signal.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(identity_.desktop_entry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));

  g_dbus_connection_call(
      bus_.get(), kService, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", identity_.app_name.c_str(), 0u, icon_uri().c_str(), title,
                    body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto* s = static_cast<Shown*>(data);
        if (error != nullptr) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (!cancelled) g_warning("a notification could not be shown: %s", error->message);
          g_error_free(error);
          // Other errors fall through, so the entry still leaves waiting_ below and is freed
          // there.
          if (cancelled || s->owner == nullptr) {
            delete s;  // the owner released it on its way out
            return;
          }
        }
        Notifications* n = s->owner;
        auto at = std::find_if(n->waiting_.begin(), n->waiting_.end(),
                               [&](const auto& w) { return w.get() == s; });
        if (at == n->waiting_.end()) return;
        std::unique_ptr<Shown> owned = std::move(*at);
        n->waiting_.erase(at);
        // A failed call leaves reply null; the entry has already been removed from waiting_ and
        // goes with owned.
        if (reply == nullptr) return;
        g_variant_get(reply, "(u)", &owned->id);
        g_variant_unref(reply);
        const std::uint32_t id = owned->id;
        // The page closed it while Notify was under way, so it is stored under its id for withdraw
        // to find it and close it on the service.
        if (owned->page_closed) {
          n->shown_[id] = std::move(owned);
          n->withdraw(id);
          return;
        }
        n->shown_[id] = std::move(owned);
      },
      shown);
}

void Notifications::withdraw(std::uint32_t id) {
  auto at = shown_.find(id);
  // Erasing before the call means a later NotificationClosed for this id finds nothing. The call
  // waits for no reply.
  if (at == shown_.end()) return;
  shown_.erase(at);
  g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void Notifications::clicked(std::uint32_t id) {
  auto at = shown_.find(id);
  if (at == shown_.end()) return;
  // A separate reference is held because clicking makes the page close the notification, and its
  // closed handler withdraws and frees the Shown holding the other one.
  GObjectPtr<WebKitNotification> n(
      WEBKIT_NOTIFICATION(g_object_ref(at->second->notification.get())));
  // A service that hands over an activation token lets the window take the focus with it.
  if (!activation_token_.empty()) {
    gtk_window_set_startup_id(window_.get(), activation_token_.c_str());
    activation_token_.clear();
  }
  present_window(window_.get());
  // The page focuses, closes the notification and opens its channel.
  webkit_notification_clicked(n.get());
}

void Notifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* signal, GVariant* parameters, gpointer self) {
  auto* n = static_cast<Notifications*>(self);
  std::uint32_t id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (g_strcmp0(action, "default") == 0) n->clicked(id);
  } else if (g_strcmp0(signal, "ActivationToken") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    // A token is kept only for an id this object shows; clicked uses it once and clears it.
    if (n->shown_.count(id) != 0) n->activation_token_ = token;
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Gone from the desktop (expired, dismissed, or after its action): nothing left to close.
    n->shown_.erase(id);
  }
}

}  // namespace tindrel::gtk
