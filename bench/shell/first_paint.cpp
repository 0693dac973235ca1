// Launch -> first paint of a program's window, seen from outside: starts the program, then
// samples the middle of the screen until the page's dark background replaces the light
// background of a fresh web view. Prints milliseconds. Run on a display without a window
// manager, so the window sits at the top left.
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

double mean_brightness(Display* display, int x, int y, int w, int h) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  double sum = 0;
  for (int j = 0; j < h; j += 4) {
    for (int i = 0; i < w; i += 4) {
      const unsigned long p = XGetPixel(image, i, j);
      sum += 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
    }
  }
  XDestroyImage(image);
  return sum / ((w / 4) * (h / 4));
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
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  bool mapped = false;  // the fresh web view's light background has been seen
  long result = -1;
  while (std::chrono::steady_clock::now() - start < timeout) {
    const double b = mean_brightness(display, 400, 250, 400, 300);
    if (b > 150) mapped = true;
    if (mapped && b >= 0 && b < 80) {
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
