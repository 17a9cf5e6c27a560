// Prints, as they happen, the top-level windows the X server maps and the
// titles they are given, each line stamped with CLOCK_MONOTONIC seconds (the
// clock of Python's time.monotonic()):
//   <seconds> map <window> <pid>
//   <seconds> title <window> <pid> <title>
// The start-up benchmark reads it to time both programs the same way.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

double now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

long window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr) {
    if (items == 1 && format == 32) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

std::string window_title(Display* display, Window window, Atom name_atom, Atom utf8) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, name_atom, 0, 4096, False, utf8, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return title;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xwatch: cannot open the display\n");
    return 1;
  }
  // Windows vanish between an event and the look-ups it starts.
  XSetErrorHandler(ignore_errors);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("%.6f ready\n", now());
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    const double at = now();
    if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
        !event.xcreatewindow.override_redirect) {
      const Window window = event.xcreatewindow.window;
      XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
      // On a busy machine the window may have been mapped before the
      // selection took effect, and its MapNotify is then never seen: it is
      // reported now, as late as this watcher learnt of it.
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, window, &attributes) != 0 &&
          attributes.map_state != IsUnmapped) {
        std::printf("%.6f map %lu %ld\n", now(), window, window_pid(display, window, pid_atom));
      } else {
        continue;
      }
    } else if (event.type == MapNotify && event.xmap.event == event.xmap.window &&
               !event.xmap.override_redirect) {
      const Window window = event.xmap.window;
      std::printf("%.6f map %lu %ld\n", at, window, window_pid(display, window, pid_atom));
    } else if (event.type == PropertyNotify && event.xproperty.atom == name_atom &&
               event.xproperty.state == PropertyNewValue) {
      const Window window = event.xproperty.window;
      std::printf("%.6f title %lu %ld %s\n", at, window, window_pid(display, window, pid_atom),
                  window_title(display, window, name_atom, utf8).c_str());
    } else {
      continue;
    }
    std::fflush(stdout);
  }
}
