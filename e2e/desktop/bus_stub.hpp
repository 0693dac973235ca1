// What the tests' own stand-ins for desktop services on the session bus share: serving one
// object under a well-known name, and quoting text for the JSON lines they print.
#pragma once

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace tindrel::test {

inline std::string json_text(const char* s) {
  std::string out(1, '"');
  for (const char* p = s; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Serves the first interface of `introspection` at `path` on the session bus and asks for
// `name`; "ready" is printed once the name is owned, and `loop` ends if it is taken. Returns the
// connection, or nullptr (having said why) when there is no session bus.
inline GDBusConnection* serve_on_session_bus(const char* name, const char* path,
                                             const char* introspection,
                                             const GDBusInterfaceVTable* vtable, GMainLoop* loop) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    g_error_free(error);
    return nullptr;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
  g_dbus_connection_register_object(bus, path, info->interfaces[0], vtable, nullptr, nullptr,
                                    nullptr);
  g_bus_own_name_on_connection(
      bus, name, G_BUS_NAME_OWNER_FLAGS_REPLACE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar* taken, gpointer l) {
        std::fprintf(stderr, "the name %s is taken\n", taken);
        g_main_loop_quit(static_cast<GMainLoop*>(l));
      },
      loop, nullptr);
  return bus;
}

}  // namespace tindrel::test
