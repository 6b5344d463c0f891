// Start-up time as the X server sees it: starts a program, watches the root window for the
// top-level window it maps, and reads that window's pixels back from the server until one
// is not black. Prints, per run, the milliseconds from the start (just before exec) to the
// window being mapped and to its first non-black picture, then, a second after that
// picture, the program's resident memory and threads (from /proc). Ends each run with
// SIGINT and expects exit code 0.
//   bench_first_picture [runs] -- program [args...]   (default 10 runs; in the current folder)
// Needs DISPLAY: an X server without a window manager (bench/first_picture.sh starts one).
// Depends on: Xlib, POSIX. Owns: its timings.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 10;
constexpr double kGiveUpMs = 10000;   // a run whose picture never comes
constexpr int kSettleMs = 1000;       // after the first picture, before memory and threads are read

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// True when any pixel of the window is not black, as the server holds it.
bool HasPicture(Display* dpy, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return false;
  XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (!img) return false;
  const unsigned long rgb = img->red_mask | img->green_mask | img->blue_mask;
  bool any = false;
  for (int y = 0; y < img->height && !any; ++y)
    for (int x = 0; x < img->width; ++x)
      if (XGetPixel(img, x, y) & rgb) {
        any = true;
        break;
      }
  XDestroyImage(img);
  return any;
}

// A field of /proc/<pid>/status ("VmRSS:", "Threads:"), as its number.
long StatusField(pid_t pid, const char* name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name, 0) == 0) return std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
  return -1;
}

struct Run {
  double mapped_ms = -1, picture_ms = -1;
  long rss_kb = -1, threads = -1;
  int status = -1;
};

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // a window that went away meanwhile

Run Measure(Display* dpy, char** argv) {
  Run r;
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, True);  // forget the events of earlier runs
  const Clock::time_point t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  Window win = 0;
  while (r.picture_ms < 0 && MsSince(t0) < kGiveUpMs) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect) {
        win = e.xmap.window;
        if (r.mapped_ms < 0) r.mapped_ms = MsSince(t0);
      }
    }
    if (win && HasPicture(dpy, win)) {
      r.picture_ms = MsSince(t0);
      break;
    }
    if (waitpid(pid, &r.status, WNOHANG) == pid) return r;  // it ended before its picture
    std::this_thread::sleep_for(std::chrono::microseconds(win ? 200 : 500));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  r.rss_kb = StatusField(pid, "VmRSS:");
  r.threads = StatusField(pid, "Threads:");
  kill(pid, SIGINT);
  waitpid(pid, &r.status, 0);
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns, at = 1;
  if (at < argc && std::strcmp(argv[at], "--") != 0) runs = std::atoi(argv[at++]);
  if (at < argc && std::strcmp(argv[at], "--") == 0) ++at;
  if (runs < 1 || at >= argc) {
    std::fprintf(stderr, "usage: bench_first_picture [runs] -- program [args...]\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "bench_first_picture: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(&IgnoreErrors);
  std::vector<double> mapped, picture, rss, threads;
  bool failed = false;
  for (int i = 0; i < runs; ++i) {
    Run r = Measure(dpy, argv + at);
    int code = WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
    std::printf("run %2d: mapped %7.1f ms, first picture %7.1f ms, %6.1f MB resident, %ld threads, exit %d\n",
                i + 1, r.mapped_ms, r.picture_ms, r.rss_kb / 1024.0, r.threads, code);
    if (r.picture_ms < 0 || code != 0) failed = true;
    if (r.picture_ms >= 0) {
      mapped.push_back(r.mapped_ms);
      picture.push_back(r.picture_ms);
      rss.push_back(r.rss_kb / 1024.0);
      threads.push_back(static_cast<double>(r.threads));
    }
  }
  if (!picture.empty()) {
    std::printf("median of %zu: mapped %.1f ms, first picture %.1f ms (min %.1f, max %.1f), %.1f MB resident, %.0f threads\n",
                picture.size(), Median(mapped), Median(picture), *std::min_element(picture.begin(), picture.end()),
                *std::max_element(picture.begin(), picture.end()), Median(rss), Median(threads));
  }
  XCloseDisplay(dpy);
  return failed ? 1 : 0;
}
