// A real X server for whole-program tests: Xvfb on a display number it
// chooses itself, the built orvanth started in it, and the X requests the tests
// need (find the game's window, read pixels of it or of the screen, click,
// close).
#pragma once

// gtest first: the X headers define macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orv::test {


using Clock = std::chrono::steady_clock;

inline std::string BuildDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  path = path.substr(0, path.rfind('/'));  // <build>/tests
  return path.substr(0, path.rfind('/'));
}

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
            const std::string& errFile, int keepFd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err >= 0) dup2(err, 2);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(args[0].c_str(), argv.data(), envp.data());
  _exit(127);
}

// Exit code, -1 while running after ms, -2 after a signal.
inline int WaitExit(pid_t pid, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (Clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 5000) == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
}

inline bool Poll(const std::function<bool()>& done, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

struct Rgb {
  int r, g, b;
};

// X reports a request on a window that has just gone (SDL replaces its first
// window) as an error, whose default handler ends the process: ignore it, the
// failed request returns nothing and the poll tries again.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XvfbFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    Stop(game_);
    Stop(server_);
  }

  // Starts Xvfb on a display number it chooses itself (-displayfd).
  void StartServer(const std::string& screen = "1280x720x24") {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                     "-nolisten", "tcp"},
                    {"PATH=/usr/bin:/bin"}, "", dir_.path() + "/xvfb.err", fds[1]);
    close(fds[1]);
    ASSERT_GT(server_, 0);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << ReadFileBytes(dir_.path() + "/xvfb.err");
    displayName_ = ":" + number;
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(displayName_.c_str());
    ASSERT_NE(display_, nullptr);
  }

  // How the program draws: SDL's software renderer, or the accelerated one
  // (OpenGL through Mesa on Xvfb).
  enum class Renderer { kSoftware, kAccelerated };

  // The program in folder (the assembled demo when empty).
  // moreEnv adds settings of the program's environment ("NAME=value").
  void StartGame(std::string folder = {}, Renderer renderer = Renderer::kSoftware,
                 const std::vector<std::string>& moreEnv = {}) {
    if (folder.empty()) folder = BuildDir() + "/demo";
    std::vector<std::string> env = {"DISPLAY=" + displayName_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                    "ORV_INSTANCE_LOCK=" + dir_.path() + "/instance.lock", "HOME=" + dir_.path(),
                                    "XDG_DATA_HOME=" + dir_.path() + "/data"};
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "PATH"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    // The leak check at exit stays on. Left out of it: what libdbus keeps of
    // the connection SDL's X11 backend opens, and the GL driver: SDL unloads
    // it at exit, and what only the driver still pointed to would show as
    // leaks that no stack can name. The software renderer, which the
    // presenter falls back to anyway, shows the same picture; the tests of
    // the accelerated one check it without the leak check.
    if (renderer == Renderer::kSoftware) {
      env.push_back(std::string("LSAN_OPTIONS=suppressions=") + ORV_SOURCE_DIR + "/tests/data/lsan_x11.supp");
      env.push_back("SDL_RENDER_DRIVER=software");
      env.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
    } else {
      env.push_back("LSAN_OPTIONS=detect_leaks=0");
      env.push_back("SDL_RENDER_DRIVER=opengl");
    }
    game_ = Spawn({BuildDir() + "/orvanth"}, env, folder, dir_.path() + "/game.err");
    ASSERT_GT(game_, 0);
  }

  // The game's top-level window: a mapped child of the root of 1024x576.
  Window FindGameWindow() { return FindWindowOfSize(1024, 576); }

  // A mapped child of the root of that size, and where it is.
  Window FindWindowOfSize(int width, int height, int* x = nullptr, int* y = nullptr) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.width == width &&
          a.height == height) {
        found = children[i];
        if (x) *x = a.x;
        if (y) *y = a.y;
      }
    }
    if (children) XFree(children);
    return found;
  }

  // A pixel of the game's window, or of the whole screen.
  Rgb Pixel(int x, int y) { return PixelOf(window_, x, y); }
  Rgb ScreenPixel(int x, int y) { return PixelOf(DefaultRootWindow(display_), x, y); }
  Rgb PixelOf(Window w, int x, int y) {
    XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    unsigned long p = XGetPixel(image, 0, 0);
    Rgb c{int((p & image->red_mask) >> 16), int((p & image->green_mask) >> 8), int(p & image->blue_mask)};
    XDestroyImage(image);
    return c;
  }

  bool Near(int x, int y, Rgb want, int tol = 12) {
    Rgb got = Pixel(x, y);
    return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol;
  }

  bool ScreenNear(int x, int y, Rgb want, int tol = 0) {
    Rgb got = ScreenPixel(x, y);
    return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol;
  }

  std::string DescribeScreen(int x, int y) {
    Rgb c = ScreenPixel(x, y);
    return "screen (" + std::to_string(x) + "," + std::to_string(y) + ") is (" + std::to_string(c.r) + "," +
           std::to_string(c.g) + "," + std::to_string(c.b) + ")\n" + GameErrors();
  }

  std::string GameErrors() { return ReadFileBytes(dir_.path() + "/game.err"); }

  // The server's pointer moved to (x, y) of the screen: the window under it
  // receives the motion as from a real mouse.
  void MovePointer(int x, int y) {
    XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XFlush(display_);
  }

  std::string Describe(int x, int y) {
    Rgb c = Pixel(x, y);
    return "(" + std::to_string(x) + "," + std::to_string(y) + ") is (" + std::to_string(c.r) + "," +
           std::to_string(c.g) + "," + std::to_string(c.b) + ")\n" + ReadFileBytes(dir_.path() + "/game.err");
  }

  void SendClick(int x, int y) {
    SendButton(x, y, true);
    SendButton(x, y, false);
  }

  // The left button pressed or released at (x, y) of the game's window.
  void SendButton(int x, int y, bool down) {
    XEvent e{};
    e.xbutton.type = down ? ButtonPress : ButtonRelease;
    e.xbutton.display = display_;
    e.xbutton.window = window_;
    e.xbutton.root = DefaultRootWindow(display_);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    if (!down) e.xbutton.state = Button1Mask;
    XSendEvent(display_, window_, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
    XFlush(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // What a window manager sends for the close button.
  void SendClose() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &e);
    XFlush(display_);
  }

  TempDir dir_;
  pid_t server_ = -1, game_ = -1;
  std::string displayName_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace orv::test
