// A status-icon watcher for desktop tests: owns org.kde.StatusNotifierWatcher on the session
// bus, as a desktop's panel does, and prints one JSON line for every icon that registers: who
// registered it, its properties and how many entries its menu has. "ready" is printed once the
// name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "bus_stub.hpp"

namespace {

using tindrel::test::json_text;

// The watcher interface a panel offers; only RegisterStatusNotifierItem produces output, and host
// registrations are answered and otherwise ignored.
const char* const kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

GDBusConnection* bus = nullptr;

// A blocking call with a 5-second timeout; any error is dropped and yields nullptr, which report
// treats as no answer.
GVariant* call(const char* service, const char* path, const char* interface, const char* method,
               GVariant* parameters) {
  return g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// The item's properties, each printed as GVariant text; a menu's entry count is added.
void report(const char* service, const char* path) {
  // One JSON object per item: service, path, properties, and menu_entries only when a menu layout
  // was read.
  std::string line = "{\"service\":" + json_text(service) + ",\"path\":" + json_text(path);
  GVariant* all = call(service, path, "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  line += ",\"properties\":{";
  std::string menu;
  if (all != nullptr) {
    GVariantIter* iter = nullptr;
    g_variant_get(all, "(a{sv})", &iter);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    bool first = true;
    while (g_variant_iter_next(iter, "{&sv}", &key, &value)) {
      // The Menu property holds an object path, kept to read the menu's layout afterwards.
      if (g_strcmp0(key, "Menu") == 0) menu = g_variant_get_string(value, nullptr);
      // Strings are copied as they are and other types printed as GVariant text; both end up as
      // quoted JSON strings.
      gchar* printed = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                           ? g_variant_dup_string(value, nullptr)
                           : g_variant_print(value, FALSE);
      if (!first) line += ',';
      line += json_text(key) + ":" + json_text(printed);
      g_free(printed);
      g_variant_unref(value);
      first = false;
    }
    g_variant_iter_free(iter);
    g_variant_unref(all);
  }
  line += "}";
  // An empty or "/" menu path means the item offers no menu, so no menu_entries field is printed.
  if (!menu.empty() && menu != "/") {
    // Asks for the whole tree from the root entry (id 0, depth -1) with an empty list of property
    // names.
    GVariant* layout = call(service, menu.c_str(), "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (layout != nullptr) {
      // The reply is (u(ia{sv}av)): child 1 is the root entry and its child 2 the array of
      // top-level entries, whose count is printed.
      GVariant* root = g_variant_get_child_value(layout, 1);
      GVariant* children = g_variant_get_child_value(root, 2);
      line += ",\"menu_entries\":" + std::to_string(g_variant_n_children(children));
      g_variant_unref(children);
      g_variant_unref(root);
      g_variant_unref(layout);
    }
  }
  line += "}";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const gchar* arg = nullptr;
  g_variant_get(parameters, "(&s)", &arg);
  const std::string item = arg;
  // Answers before report runs, so the registering item is not left waiting on its own call while
  // it is queried.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    // An item names either its object path on the caller's connection or a bus name.
    const bool is_path = item.starts_with('/');
    // A path argument is read on the caller's own connection; a bus-name argument is read at the
    // default path "/StatusNotifierItem" on that name.
    report(is_path ? sender : item.c_str(), is_path ? item.c_str() : "/StatusNotifierItem");
  }
}

// Reports a host as always present and protocol 0; anything else, in practice
// RegisteredStatusNotifierItems, is an empty list, since items are not kept.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* name, GError**, gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  static const GDBusInterfaceVTable vtable = {on_call, get_property, nullptr, {}};
  bus = tindrel::test::serve_on_session_bus(
      "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kIntrospection, &vtable, loop);
  if (bus == nullptr) return 1;
  g_main_loop_run(loop);
  return 0;
}
