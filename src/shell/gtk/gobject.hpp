// Ownership of GLib-allocated things the moment they are obtained.
#pragma once

#include <glib-object.h>

#include <memory>

namespace tindrel::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
// Owns one reference and drops it on reset or destruction. It adds none, so wrap only references
// the caller already owns.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Frees each string of a NULL-terminated array, then the array itself.
struct GStrvFree {
  void operator()(gchar** p) const { g_strfreev(p); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e != nullptr) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace tindrel::gtk
