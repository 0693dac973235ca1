// A desktop notification service for desktop tests: owns org.freedesktop.Notifications on the
// session bus, prints each call it receives as one JSON line on stdout, and on a line
// "invoke ID ACTION" from stdin clicks that notification the way a desktop does (activation
// token, the action, then closed). "ready" is printed once the name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <utility>

#include "bus_stub.hpp"

namespace {

using tindrel::test::json_text;

// The interface the tests' client calls; only this first interface is served, the three signals
// are emitted by the stub itself, and Notify's out-argument is the new id.
const char* const kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

GDBusConnection* bus = nullptr;
// Notify pre-increments this, so ids start at 1 and are not reused within one run.
guint32 next_id = 0;

// Sent from the service's object path with no destination, so any listener on the bus can receive
// it.
void emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", signal, parameters, nullptr);
}

// Each Notify and CloseNotification is printed as one JSON line and flushed at once, so a test
// reading stdout sees it without waiting on buffering.
void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    // Advertising "actions" lets clients attach buttons, whose clicks the stdin command later
    // reports.
    const gchar* caps[] = {"actions", "body", "persistence", nullptr};
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(^as)", const_cast<gchar**>(caps)));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "test", "tindrel", "1", "1.2"));
  } else if (g_strcmp0(method, "CloseNotification") == 0) {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    std::printf("{\"call\":\"CloseNotification\",\"id\":%u}\n", id);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Replies before signalling; reason 3 is the notification spec's code for a close asked for by
    // CloseNotification.
    emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
  } else if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter *actions, *hints;
    // The "&s" items borrow from parameters and need no freeing; the two arrays come back as
    // iterators that are freed below.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    const guint32 id = ++next_id;
    std::string line = "{\"call\":\"Notify\",\"id\":";
    line += std::to_string(id);
    for (const auto& [name, text] : {std::pair{"sender", sender},
                                     {"app_name", app},
                                     {"app_icon", icon},
                                     {"summary", summary},
                                     {"body", body}}) {
      line += ",\"";
      line += name;
      line += "\":";
      line += json_text(text);
    }
    line += ",\"actions\":[";
    const gchar* action = nullptr;
    bool first = true;
    while (g_variant_iter_next(actions, "&s", &action)) {
      if (!first) line += ',';
      line += json_text(action);
      first = false;
    }
    line += "],\"hints\":{";
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    first = true;
    // Each hint value is printed as GVariant text and that text is quoted, so every hint reaches
    // the JSON line as a string whatever its type.
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
      gchar* printed = g_variant_print(value, FALSE);
      if (!first) line += ',';
      line += json_text(key);
      line += ':';
      line += json_text(printed);
      g_free(printed);
      g_variant_unref(value);
      first = false;
    }
    line += "}}";
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// End of input or a read error quits the main loop, which ends the process.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  guint32 id = 0;
  char action[64] = {};
  // The %63s width keeps the action inside the 64-byte buffer; a line that does not parse as
  // "invoke ID ACTION" is ignored, while "invoke 2 default" gives id 2 and action "default".
  if (std::sscanf(line, "invoke %u %63s", &id, action) == 2) {
    // Same order as a desktop: token, then action, then a close with reason 2, the spec's code for
    // a dismissal by the user. The id is not checked against those handed out.
    emit("ActivationToken", g_variant_new("(us)", id, "tindrel-test-token_TIME0"));
    emit("ActionInvoked", g_variant_new("(us)", id, action));
    emit("NotificationClosed", g_variant_new("(uu)", id, 2u));
    // Flushes so all three signals are on the bus before the next line is read.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  bus = tindrel::test::serve_on_session_bus("org.freedesktop.Notifications",
                                            "/org/freedesktop/Notifications", kIntrospection,
                                            &vtable, loop);
  if (bus == nullptr) return 1;
  // Descriptor 0 is stdin; G_IO_HUP is watched too, so a closed pipe reaches on_input and ends the
  // loop.
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, loop);
  g_main_loop_run(loop);
  return 0;
}
