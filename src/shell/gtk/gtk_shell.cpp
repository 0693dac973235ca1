// GTK 3 + WebKitGTK backend of the shell: one window with a web view that is served the page
// from the asset store under a custom scheme, a tray icon, and the credential bridge.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/asset_store.hpp"
#include "lib/navigation_policy.hpp"
#include "lib/spelling.hpp"
#include "shell/gtk/acceleration.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/file_drop.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/load_log.hpp"
#include "shell/gtk/notifications.hpp"
#include "shell/gtk/present.hpp"
#include "shell/shell.hpp"

#ifndef TINDREL_TELEGRAM_WIDGET_HOST
#error "the build passes the login widget's host"
#endif

namespace tindrel::shell {
namespace {

using gtk::GCharPtr;
using gtk::GObjectPtr;

struct Shell {
  explicit Shell(AppContext c) : context(std::move(c)) {}
  AppContext context;
  CommandHandler handler;
  const WindowSettings* window_settings = nullptr;
  std::optional<Error> failure;  // a start-up failure found inside the event loop
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // held by the shell from its start, before it has a window
  std::unique_ptr<gtk::Bridge> bridge;
  std::unique_ptr<gtk::Notifications> notifications;
  AppIndicator* tray = nullptr;
  guint start_up_source = 0;  // the work left for after the first paint, while it waits
  std::string index_uri;
  std::string cache_dir;  // the profile's cache folder, made with the view
};

// ---- asset origin --------------------------------------------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* shell = static_cast<const Shell*>(data);
  const std::optional<std::string> path =
      asset_request_path(webkit_uri_scheme_request_get_uri(request), kAssetOrigin);
  if (!path) return gtk::refuse_asset_request(request);
  gtk::answer_asset_request(request, shell->context.assets, *path,
                            shell->context.settings.security.content_security_policy);
}

void grant_notifications(WebKitWebContext* context, gpointer) {
  WebKitSecurityOrigin* origin =
      webkit_security_origin_new_for_uri(std::string(kAssetOrigin).c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

// Misspelt words in text fields get the usual underline and suggestions in their context
// menu, in the languages of the user's locale.
void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  const std::vector<std::string> languages = spelling_languages(names);
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

// ---- navigation lock -----------------------------------------------------------------------

void open_in_system_browser(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    g_warning("no system browser could open the link: %s", error->message);
    g_error_free(error);
  }
}

const char* request_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean decide_popup_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    if (classify_popup_navigation(request_uri(decision)) == FrameNavigation::kRefuse) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    const char* uri = request_uri(decision);
    if (classify_new_window(uri, "") == NewWindow::kSystemBrowser) open_in_system_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      if (classify_navigation(request_uri(decision)) == FrameNavigation::kRefuse) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const char* uri = request_uri(decision);
      switch (classify_new_window(uri, TINDREL_TELEGRAM_WIDGET_HOST)) {
        case NewWindow::kPopup:
          webkit_policy_decision_use(decision);  // "create" builds the popup window
          return TRUE;
        case NewWindow::kSystemBrowser:
          open_in_system_browser(uri);
          break;
        case NewWindow::kRefuse:
          break;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
          !main_frame_may_show(
              webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Whatever slipped past the policy (an address without a network load), the main frame is
// brought back to the page as soon as it commits elsewhere.
void keep_on_asset_origin(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !main_frame_may_show(uri)) {
    webkit_web_view_load_uri(view, static_cast<Shell*>(data)->index_uri.c_str());
  }
}

// A popup that the login widget opens: a window of its own with a web view related to the
// page's (so the sign-in can report back to its opener) but without the bridge.
GtkWidget* create_popup(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  GObjectPtr<WebKitUserContentManager> bare(webkit_user_content_manager_new());
  auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "settings",
                                             webkit_web_view_get_settings(view),
                                             "user-content-manager", bare.get(), nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(shell->window));
  gtk_window_set_default_size(GTK_WINDOW(window), 550, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
  g_signal_connect(popup, "decide-policy", G_CALLBACK(decide_popup_policy), nullptr);
  g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), window);
  return GTK_WIDGET(popup);
}

gboolean decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri != nullptr &&
      origin_of(uri) == kAssetOrigin) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// The web view's own menu: the page is the whole application, so browsing entries (back,
// forward, stop, reload) are taken out; what is left (editing, spelling, links, images) stays.
// With nothing left, no menu opens.
gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        webkit_context_menu_remove(menu, item);
        break;
      default:
        break;
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;
}

// ---- window and tray -----------------------------------------------------------------------

GdkPixbuf* pixbuf_of(const Icon& icon) {
  // Wraps the read-only pixels in place; nothing is copied.
  return gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                  static_cast<int>(icon.width), static_cast<int>(icon.height),
                                  static_cast<int>(icon.width * 4), nullptr, nullptr);
}

std::string profile_dir(const gchar* base, const std::string& identifier) {
  GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
  g_mkdir_with_parents(path.get(), 0700);
  return path.get();
}

// The indicator takes an image file, not pixels: the tray image is written once per build
// into the cache folder and reused by later runs. Writing it happens off the main thread and
// at a size a panel can use, so the first paint of the page never waits for it.
constexpr int kTrayFileSide = 128;

// The page's background colour (the theme's #0f0f0f), drawn by the view from its first frame,
// so the window never shows a light page while the page loads.
constexpr GdkRGBA kPageBackground{15.0 / 255, 15.0 / 255, 15.0 / 255, 1.0};

struct TrayJob {
  Shell* shell;  // used only back on the main thread
  Icon icon;     // read-only data, safe to read from the worker
  std::string path;
};

void write_tray_file(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* job = static_cast<TrayJob*>(data);
  GObjectPtr<GdkPixbuf> full(pixbuf_of(job->icon));
  GObjectPtr<GdkPixbuf> small(
      gdk_pixbuf_scale_simple(full.get(), kTrayFileSide, kTrayFileSide, GDK_INTERP_BILINEAR));
  const std::string partial = job->path + ".part";
  const bool written = small &&
                       gdk_pixbuf_save(small.get(), partial.c_str(), "png", nullptr, nullptr) &&
                       g_rename(partial.c_str(), job->path.c_str()) == 0;
  g_task_return_boolean(task, written);
}

void create_indicator(Shell* shell, const std::string& path) {
  const TrayIconSettings& tray = *shell->context.settings.tray_icon;
  const std::string id = shell->context.settings.identifier + "." + tray.id;
  shell->tray =
      app_indicator_new(id.c_str(), path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  // An indicator without a menu never registers with the panel, so it gets one with no
  // entries: the icon shows, and a click on it offers nothing.
  app_indicator_set_menu(shell->tray, GTK_MENU(gtk_menu_new()));
  app_indicator_set_status(shell->tray, APP_INDICATOR_STATUS_ACTIVE);
}

void tray_file_written(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<TrayJob*>(g_task_get_task_data(G_TASK(result)));
  // Without the file there is no tray icon, which is better than no window.
  if (g_task_propagate_boolean(G_TASK(result), nullptr)) create_indicator(job->shell, job->path);
}

void show_tray_icon(Shell* shell) {
  const Icon& icon = shell->context.tray_icon;
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 61) hash = (hash ^ icon.rgba[i]) * 16777619u;
  char name[40];
  std::snprintf(name, sizeof name, "tray-icon-%08x.png", hash);
  GCharPtr path(g_build_filename(shell->cache_dir.c_str(), name, nullptr));
  if (g_file_test(path.get(), G_FILE_TEST_EXISTS)) return create_indicator(shell, path.get());
  GTask* task = g_task_new(nullptr, nullptr, tray_file_written, nullptr);
  g_task_set_task_data(task, new TrayJob{shell, icon, path.get()},
                       [](gpointer p) { delete static_cast<TrayJob*>(p); });
  g_task_run_in_thread(task, write_tray_file);
  g_object_unref(task);
}

// What the window does not need for its first paint waits until the page has had time to show:
// spell checking (which loads dictionaries) and the tray icon each hold the main thread for
// several milliseconds, and a frame the page draws meanwhile is shown that much later. Nobody
// types before the page shows, and a tray icon that comes a moment after the window is not
// missed.
constexpr guint kAfterStartUpMs = 2000;

gboolean finish_start_up(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->start_up_source = 0;
  enable_spell_checking(webkit_web_view_get_context(shell->view));
  if (shell->context.settings.tray_icon) show_tray_icon(shell);
  return G_SOURCE_REMOVE;
}

// A window closed before then takes the work with it.
void cancel_start_up(Shell* shell) {
  if (shell->start_up_source != 0) g_source_remove(shell->start_up_source);
  shell->start_up_source = 0;
}

// The web view and its page, which start loading before the window exists: the web process
// starts up while the application registers on the session bus and the window is built.
// Nothing the page sends is handled before the window is there: the event loop runs only
// once the application is registered and activated.
Status start_view(Shell& shell) {
  const AppSettings& settings = shell.context.settings;
  const WindowSettings& ws = *shell.window_settings;
  const std::string data_dir = profile_dir(g_get_user_data_dir(), settings.identifier);
  shell.cache_dir = profile_dir(g_get_user_cache_dir(), settings.identifier);

  GObjectPtr<WebKitWebsiteDataManager> data(
      webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                      "base-cache-directory", shell.cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> web(webkit_web_context_new_with_website_data_manager(data.get()));
  g_signal_connect(web.get(), "initialize-notification-permissions",
                   G_CALLBACK(grant_notifications), nullptr);
  gtk::ask_where_downloads_go(web.get());
  webkit_web_context_register_uri_scheme(web.get(), std::string(kAssetScheme).c_str(),
                                         serve_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.get());
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAssetScheme).c_str());

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  shell.bridge = std::make_unique<gtk::Bridge>(content.get(), ws.label, shell.context.permissions,
                                               shell.handler);

  GObjectPtr<WebKitSettings> view_settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(view_settings.get(), ws.devtools);
  webkit_settings_set_enable_write_console_messages_to_stdout(view_settings.get(), ws.devtools);
  gtk::choose_acceleration(view_settings.get());

  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(),
                                            "user-content-manager", content.get(), "settings",
                                            view_settings.get(), nullptr));
  if (shell.view == nullptr) return Error{"webview", "the web view could not be created"};
  g_object_ref_sink(shell.view);
  webkit_web_view_set_background_color(shell.view, &kPageBackground);
  shell.bridge->attach_view(shell.view);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decide_policy), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(keep_on_asset_origin), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(create_popup), &shell);
  g_signal_connect(shell.view, "permission-request", G_CALLBACK(decide_permission), &shell);
  g_signal_connect(shell.view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
  gtk::install_file_drop(shell.view);
  gtk::log_loads_if_asked(shell.view);

  shell.index_uri = std::string(kAssetOrigin) + "/" + ws.url;
  webkit_web_view_load_uri(shell.view, shell.index_uri.c_str());
  return Done{};
}

Status build_main_window(Shell& shell, GtkApplication* app) {
  if (shell.view == nullptr) {
    if (Status started = start_view(shell); !started) return started;
  }
  const AppSettings& settings = shell.context.settings;
  const WindowSettings& ws = *shell.window_settings;

  shell.window = gtk_application_window_new(app);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, ws.title.c_str());
  gtk_window_set_default_size(window, ws.width, ws.height);
  GdkGeometry hints{};
  hints.min_width = ws.min_width;
  hints.min_height = ws.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, ws.resizable);
  gtk_window_set_decorated(window, ws.decorations);
  GObjectPtr<GdkPixbuf> icon(pixbuf_of(shell.context.window_icon));
  gtk_window_set_icon(window, icon.get());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  shell.notifications = std::make_unique<gtk::Notifications>(
      shell.view, window,
      gtk::NotificationIdentity{settings.product_name, settings.identifier,
                                &shell.context.window_icon, shell.cache_dir});
  // The window belongs to the application: its end is the loop's end, and nothing else is
  // attached to closing.
  gtk_widget_show_all(shell.window);
  return Done{};
}

// ---- one instance per user -----------------------------------------------------------------

// Whether a process holds the application's name on the session bus, that is whether another
// launch of this user is running. Without a bus or an answer, nobody does.
bool name_held(GDBusConnection* bus, const std::string& name) {
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean held = FALSE;
  g_variant_get(reply, "(b)", &held);
  g_variant_unref(reply);
  return held != FALSE;
}

// The first launch builds the window; every later launch of the same user (each a process
// that hands its activation to this one and ends) presents it.
void activate(GtkApplication* app, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window != nullptr) {
    gtk::present_window(GTK_WINDOW(shell->window));
    return;
  }
  Status built = build_main_window(*shell, app);
  if (!built) {
    shell->failure = built.error();
    g_application_quit(G_APPLICATION(app));
    return;
  }
  shell->start_up_source = g_timeout_add(kAfterStartUpMs, finish_start_up, shell);
  g_signal_connect_swapped(shell->window, "destroy", G_CALLBACK(cancel_start_up), shell);
}

}  // namespace

Status run(Builder builder, AppContext context) {
  // The name the window manager knows the window by (its class is "Tindrel"), whatever the
  // executable is called; installed launchers match it.
  g_set_prgname("tindrel");
  if (!gtk_init_check(nullptr, nullptr)) {
    return Error{"display", "cannot open the display (GTK could not be initialised)"};
  }
  auto shell = std::make_unique<Shell>(std::move(context));
  shell->handler = builder.handler();
  g_set_application_name(shell->context.settings.product_name.c_str());
  for (const WindowSettings& ws : shell->context.settings.windows) {
    if (ws.label == kMainWindowLabel) shell->window_settings = &ws;
  }
  if (shell->window_settings == nullptr) return Error{"settings", "no main window is configured"};

  // The toolkit's uniqueness: the application registers its identifier on the session bus,
  // and a launch that finds it taken activates the running one instead. No arguments are
  // passed on, since the program reads none. A launch that will stay starts its page first;
  // one that will hand over builds nothing. The connection asked for here is the one the
  // application registers on (one per process).
  const std::string& identifier = shell->context.settings.identifier;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!name_held(bus.get(), identifier)) {
    if (Status started = start_view(*shell); !started) return started;
  }
  GObjectPtr<GtkApplication> app(
      gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app.get(), "activate", G_CALLBACK(activate), shell.get());
  const int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);

  shell->notifications.reset();
  shell->bridge.reset();
  if (shell->view != nullptr) {
    // A view that never got its window (another launch started first) goes here; one in the
    // window went with it.
    if (shell->window == nullptr) gtk_widget_destroy(GTK_WIDGET(shell->view));
    g_object_unref(shell->view);
  }
  if (shell->tray != nullptr) g_object_unref(shell->tray);
  if (shell->failure) return *shell->failure;
  if (status != 0) return Error{"application", "the application could not be registered"};
  return Done{};
}

}  // namespace tindrel::shell
