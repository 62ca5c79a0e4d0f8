// Starts the real program on the X server in DISPLAY, waits for its window
// to be mapped with the right title, size, place and icon, closes it the way a
// window manager's close button does, and expects exit status 0.
//
//   x11_smoke PROGRAM WIDTH HEIGHT
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr const char* kTitle = "3n+1 Problem";
// Spent twice: once waiting for the window, then again past the same deadline for the exit, so a
// window found after 2 seconds leaves 58 for closing.
constexpr auto kPatience = std::chrono::seconds(30);

// Reads the UTF-8 title property; a window without one, or with one of another type, yields an
// empty string and so never matches kTitle. The length 1024 counts 32-bit units, so up to 4096
// bytes are read.
std::string TitleOf(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// Whether the window offers the window manager a 32 x 32 icon: the
// property holds width, height and then width * height pixels, per size.
bool Has32PixelIcon(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return false;
  }
  // Xlib returns format 32 items as an array of longs, even where a long has 64 bits.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  bool found = false;
  for (unsigned long i = 0; i + 2 <= count && !found;) {
    const unsigned long w = values[i];
    const unsigned long h = values[i + 1];
    found = w == 32 && h == 32;
    // Skips the two header items and the pixels to reach the next size: a leading 16 x 16 icon
    // takes 2 + 256 items, so the next header is at index 258.
    i += 2 + w * h;
  }
  XFree(data);
  return found;
}

// Looks only at direct children of the root, so a window reparented into a window manager's frame
// is not found. This also makes the x and y read in main screen coordinates. A failed query counts
// as not found, and main's loop tries again.
std::optional<Window> FindWindow(Display* display, Window root) {
  Window rootOut = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootOut, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && TitleOf(display, children[i]) == kTitle) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

// Kills and reaps the child, so a failed run leaves no program behind; pass 0 when there is no
// child or it has already been reaped. Returns main's exit status.
int Fail(const char* message, pid_t child) {
  std::fprintf(stderr, "x11_smoke: %s\n", message);
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: x11_smoke PROGRAM WIDTH HEIGHT\n");
    return 2;
  }
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return Fail("cannot open the X display", 0);
  const Window root = DefaultRootWindow(display);
  XWindowAttributes screen;
  XGetWindowAttributes(display, root, &screen);

  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    std::perror("x11_smoke: exec");
    // Reached only if exec failed. _exit skips the exit handlers and stream buffers copied from
    // the parent, which then sees the child as ended early.
    _exit(127);
  }
  if (child < 0) return Fail("fork failed", 0);

  std::optional<Window> window;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!(window = FindWindow(display, root))) {
    // A match means the child is already reaped, so Fail gets 0 and does not signal a stale
    // process id.
    if (waitpid(child, nullptr, WNOHANG) == child) return Fail("program ended early", 0);
    if (std::chrono::steady_clock::now() > deadline) return Fail("no window appeared", child);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  XWindowAttributes attributes;
  XGetWindowAttributes(display, *window, &attributes);
  std::printf("window %dx%d at %d,%d on a %dx%d screen\n", attributes.width, attributes.height,
              attributes.x, attributes.y, screen.width, screen.height);
  if (attributes.width != width || attributes.height != height) {
    return Fail("window has the wrong size", child);
  }
  // Twice the distance between the centres, which avoids halving odd sizes: width 801 at x 559 on
  // a 1920 screen gives 1118 + 801 - 1920 = -1. The limit of 2 allows one pixel off centre.
  const int dx = 2 * attributes.x + attributes.width - screen.width;
  const int dy = 2 * attributes.y + attributes.height - screen.height;
  if (std::abs(dx) > 2 || std::abs(dy) > 2) return Fail("window is not centred", child);
  if (!Has32PixelIcon(display, *window)) return Fail("window has no 32 x 32 icon", child);

  // What a window manager sends when the user clicks the close button.
  XEvent close;
  std::memset(&close, 0, sizeof close);
  close.xclient.type = ClientMessage;
  close.xclient.window = *window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(display, *window, False, NoEventMask, &close);
  // The wait below makes no X calls, so without this flush the request could stay in Xlib's
  // buffer.
  XFlush(display);

  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline + kPatience) {
      return Fail("program did not end when its window was closed", child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  // A death by signal has no exit code, so it is ruled out before the code is read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "x11_smoke: exit status %d\n", status);
    return 1;
  }
  std::printf("closed, exit status 0\n");
  return 0;
}
