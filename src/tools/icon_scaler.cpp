// Build-time tool: the application icon at one of the sizes of the installed icon theme.
//
//   tindrel-icon-scaler <icon.png> <side> <output.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tindrel-icon-scaler <icon.png> <side> <output.png>\n";
    return 2;
  }
  // std::atoi gives 0 for text that does not start with a number, so "abc" fails this check just
  // as "0" does, while "64px" reads as 64.
  const int side = std::atoi(argv[2]);
  if (side <= 0 || side > 4096) {
    std::cerr << "tindrel-icon-scaler: no usable size in '" << argv[2] << "'\n";
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (source == nullptr) {
    std::cerr << "tindrel-icon-scaler: " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  // Both sides get the same length, so a source that is not square is stretched. A null result
  // carries no GError, which is why the message below falls back to "out of memory".
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, side, side, GDK_INTERP_HYPER);
  g_object_unref(source);
  const bool saved = scaled != nullptr && gdk_pixbuf_save(scaled, argv[3], "png", &error, nullptr);
  if (scaled != nullptr) g_object_unref(scaled);
  if (!saved) {
    std::cerr << "tindrel-icon-scaler: " << (error != nullptr ? error->message : "out of memory")
              << "\n";
    if (error != nullptr) g_error_free(error);
    return 1;
  }
  return 0;
}
