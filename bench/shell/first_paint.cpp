// Launch -> first paint of a program's window, seen from outside: starts the program, then
// samples the window's area until the page's text shows on its dark background (neither the
// light background of a fresh web view nor an empty dark one counts). Prints milliseconds. Run on a
// display without a window manager, so the window sits at the top left.
//
//   tindrel-first-paint <timeout ms> <program> [arguments...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The share of sampled pixels that are bright: a page's text on its dark background gives a
// small share; a fresh light web view gives nearly all of them, a dark empty one none.
double bright_share(Display* display, int x, int y, int w, int h) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  int bright = 0;
  int all = 0;
  for (int j = 0; j < h; j += 2) {
    for (int i = 0; i < w; i += 2) {
      const unsigned long p = XGetPixel(image, i, j);
      const double b = 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
      if (b > 150) ++bright;
      ++all;
    }
  }
  XDestroyImage(image);
  return static_cast<double>(bright) / all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tindrel-first-paint <timeout ms> <program> [arguments...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tindrel-first-paint: no display\n");
    return 2;
  }
  const auto timeout = std::chrono::milliseconds(std::atol(argv[1]));
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // Only the figure goes to standard output; the program's own messages would mix with it.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  long result = -1;
  while (std::chrono::steady_clock::now() - start < timeout) {
    const double share = bright_share(display, 0, 0, 1200, 800);
    if (share > 0.0005 && share < 0.3) {
      result = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (result < 0) {
    std::fprintf(stderr, "tindrel-first-paint: no paint within the timeout\n");
    return 1;
  }
  std::printf("%ld\n", result);
  return 0;
}
