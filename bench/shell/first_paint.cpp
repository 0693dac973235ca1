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
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

constexpr int kWidth = 1200;  // the programs' window, at the top left of the display
constexpr int kHeight = 800;

// The window's area as the display shows it, read through shared memory: the server writes the
// pixels straight into our segment, and they are read in place. Reading them over the
// connection, a pixel at a time, took most of a core while the measured program started.
class DisplayArea {
 public:
  explicit DisplayArea(Display* display) : display_(display) {
    const int screen = DefaultScreen(display);
    if (!XShmQueryExtension(display)) return;
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             ZPixmap, nullptr, &segment_, kWidth, kHeight);
    if (image_ == nullptr || image_->bits_per_pixel != 32) return;
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * kHeight,
                            IPC_CREAT | 0600);
    if (segment_.shmid < 0) return;
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    attached_ = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment_);
    XSync(display, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both sides have let go
  }
  ~DisplayArea() {
    if (attached_) XShmDetach(display_, &segment_);
    if (image_ != nullptr) {
      if (image_->data != nullptr && image_->data != reinterpret_cast<char*>(-1)) {
        shmdt(image_->data);
      }
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }
  DisplayArea(const DisplayArea&) = delete;
  DisplayArea& operator=(const DisplayArea&) = delete;

  bool usable() const { return attached_; }
  bool grab() {
    return XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes);
  }
  std::uint32_t pixel(int x, int y) const {
    return *reinterpret_cast<const std::uint32_t*>(image_->data + y * image_->bytes_per_line +
                                                   x * 4);
  }

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

// The share of sampled pixels that are bright: a page's text on its dark background gives a
// small share; a fresh light web view gives nearly all of them, a dark empty one none.
double bright_share(const DisplayArea& screen, int x, int y, int w, int h) {
  int bright = 0;
  int all = 0;
  for (int j = y; j < y + h; j += 2) {
    for (int i = x; i < x + w; i += 2) {
      const std::uint32_t p = screen.pixel(i, j);
      const double b = 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
      if (b > 150) ++bright;
      ++all;
    }
  }
  return static_cast<double>(bright) / all;
}

bool page_shown(const DisplayArea& screen) {
  const double share = bright_share(screen, 0, 0, kWidth, kHeight);
  return share > 0.0005 && share < 0.3;
}

// The chat view: the sidebar (260 px of the panel colour, #141414) down the left, with little
// on it below the channel list, and the timeline's lines of text beside it.
bool chat_shown(const DisplayArea& screen) {
  int panel = 0;
  int all = 0;
  for (int j = 360; j < 700; j += 4) {
    for (int i = 8; i < 248; i += 4) {
      const std::uint32_t p = screen.pixel(i, j);
      const auto near = [](std::uint32_t c) { return c >= 0x12 && c <= 0x16; };
      if (near((p >> 16) & 0xFF) && near((p >> 8) & 0xFF) && near(p & 0xFF)) ++panel;
      ++all;
    }
  }
  if (panel < all * 0.6) return false;
  return bright_share(screen, 280, 80, 900, 620) > 0.01;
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
  const struct Closer {
    Display* display;
    ~Closer() { XCloseDisplay(display); }
  } closer{display};  // after the screen's segment has been let go
  DisplayArea screen(display);
  if (!screen.usable()) {
    std::fprintf(stderr, "tindrel-first-paint: the display offers no shared-memory images\n");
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
    if (screen.grab() && (chat ? chat_shown(screen) : page_shown(screen))) {
      result = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
  if (result < 0) {
    std::fprintf(stderr, "tindrel-first-paint: no paint within the timeout\n");
    return 1;
  }
  return 0;
}
