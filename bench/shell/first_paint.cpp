// Launch -> first paint of a program's window, seen from outside: starts the program, then
// samples the window's area until the page's text shows on its dark background (neither the
// light background of a fresh web view nor an empty dark one counts). Prints milliseconds. Run on a
// display without a window manager, so the window sits at the top left.
//
//   tindrel-first-paint [--chat] [--hold] <timeout ms> <program> [arguments...]
//
// --chat waits for the chat view instead: the sidebar's panel colour down the left and lines of
// messages beside it. --hold keeps the program running after the figure: it prints the
// program's process id on a second line and ends it only when its standard input closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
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

bool page_shown(Display* display) {
  const double share = bright_share(display, 0, 0, 1200, 800);
  return share > 0.0005 && share < 0.3;
}

// The chat view: the sidebar (260 px of the panel colour, #141414) down the left, with little
// on it below the channel list, and the timeline's lines of text beside it.
bool chat_shown(Display* display) {
  XImage* side =
      XGetImage(display, DefaultRootWindow(display), 8, 360, 240, 340, AllPlanes, ZPixmap);
  if (side == nullptr) return false;
  int panel = 0;
  int all = 0;
  for (int j = 0; j < 340; j += 4) {
    for (int i = 0; i < 240; i += 4) {
      const unsigned long p = XGetPixel(side, i, j);
      const auto near = [](unsigned long c) { return c >= 0x12 && c <= 0x16; };
      if (near((p >> 16) & 0xFF) && near((p >> 8) & 0xFF) && near(p & 0xFF)) ++panel;
      ++all;
    }
  }
  XDestroyImage(side);
  if (panel < all * 0.6) return false;
  return bright_share(display, 280, 80, 900, 620) > 0.01;
}

}  // namespace

int main(int argc, char** argv) {
  bool chat = false;
  bool hold = false;
  int at = 1;
  for (; at < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
    const std::string_view option = argv[at];
    if (option == "--chat") {
      chat = true;
    } else if (option == "--hold") {
      hold = true;
    } else {
      break;
    }
  }
  if (argc - at < 2) {
    std::fprintf(stderr,
                 "usage: tindrel-first-paint [--chat] [--hold] <timeout ms> <program> "
                 "[arguments...]\n");
    return 2;
  }
  argv += at - 1;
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
    if (chat ? chat_shown(display) : page_shown(display)) {
      result = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (result >= 0) {
    std::printf("%ld\n", result);
    if (hold) {
      std::printf("%d\n", static_cast<int>(child));
      std::fflush(stdout);
      char buffer[256];
      while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (result < 0) {
    std::fprintf(stderr, "tindrel-first-paint: no paint within the timeout\n");
    return 1;
  }
  return 0;
}
