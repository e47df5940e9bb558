// The real program in a real X server: Xvfb (installed by the test command),
// the orvanth binary playing the assembled demo, the window's picture read back
// through X, a click that moves the demo on, and the window's close button.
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

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

std::string BuildDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  path = path.substr(0, path.rfind('/'));  // <build>/tests
  return path.substr(0, path.rfind('/'));
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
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
int WaitExit(pid_t pid, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (Clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 5000) == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
}

bool Poll(const std::function<bool()>& done, int ms) {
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
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XvfbSmokeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    Stop(game_);
    Stop(server_);
  }

  // Starts Xvfb on a display number it chooses itself (-displayfd).
  void StartServer() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24",
                     "-nolisten", "tcp"},
                    {"PATH=/usr/bin:/bin"}, "", dir_.path() + "/xvfb.err", fds[1]);
    close(fds[1]);
    ASSERT_GT(server_, 0);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << test::ReadFileBytes(dir_.path() + "/xvfb.err");
    displayName_ = ":" + number;
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(displayName_.c_str());
    ASSERT_NE(display_, nullptr);
  }

  void StartGame() {
    std::vector<std::string> env = {"DISPLAY=" + displayName_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                    "ORV_INSTANCE_LOCK=" + dir_.path() + "/instance.lock", "HOME=" + dir_.path(),
                                    "XDG_DATA_HOME=" + dir_.path() + "/data"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "PATH"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    // The leak check at exit stays on. Left out of it: what libdbus keeps of
    // the connection SDL's X11 backend opens, and the GL driver: SDL unloads
    // it at exit, and what only the driver still pointed to would show as
    // leaks that no stack can name. The software renderer, which the
    // presenter falls back to anyway, shows the same picture.
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + ORV_SOURCE_DIR + "/tests/data/lsan_x11.supp");
    env.push_back("SDL_RENDER_DRIVER=software");
    env.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
    game_ = Spawn({BuildDir() + "/orvanth"}, env, BuildDir() + "/demo", dir_.path() + "/game.err");
    ASSERT_GT(game_, 0);
  }

  // The game's top-level window: a mapped child of the root of 1024x576.
  Window FindGameWindow() {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.width == 1024 &&
          a.height == 576)
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  Rgb Pixel(int x, int y) {
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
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

  std::string Describe(int x, int y) {
    Rgb c = Pixel(x, y);
    return "(" + std::to_string(x) + "," + std::to_string(y) + ") is (" + std::to_string(c.r) + "," +
           std::to_string(c.g) + "," + std::to_string(c.b) + ")\n" + test::ReadFileBytes(dir_.path() + "/game.err");
  }

  void SendClick(int x, int y) {
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent e{};
      e.xbutton.type = type;
      e.xbutton.display = display_;
      e.xbutton.window = window_;
      e.xbutton.root = DefaultRootWindow(display_);
      e.xbutton.time = CurrentTime;
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = Button1;
      e.xbutton.same_screen = True;
      if (type == ButtonRelease) e.xbutton.state = Button1Mask;
      XSendEvent(display_, window_, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
      XFlush(display_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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

  test::TempDir dir_;
  pid_t server_ = -1, game_ = -1;
  std::string displayName_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(XvfbSmokeTest, DemoShowsTitleAdvancesOnClickAndClosesWithCodeZero) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ASSERT_TRUE(Poll([&] { return (window_ = FindGameWindow()) != 0 || WaitExit(game_, 0) != -1; }, 60000))
      << test::ReadFileBytes(dir_.path() + "/game.err");
  ASSERT_NE(window_, 0u) << test::ReadFileBytes(dir_.path() + "/game.err");

  // The title: the pale plate of the JPEG background and the star above it.
  ASSERT_TRUE(Poll(
      [&] {
        if (Window w = FindGameWindow()) window_ = w;
        return Near(512, 288, {230, 220, 180}) && Near(512, 120, {250, 210, 40});
      },
      60000))
      << Describe(512, 288) << Describe(512, 120);
  EXPECT_TRUE(Near(50, 20, {33, 30, 91})) << Describe(50, 20);

  // A click moves on to the next scene: sky and sprites of the day.
  bool advanced = Poll(
      [&] {
        SendClick(512, 300);
        return Poll([&] { return Near(300, 50, {110, 180, 240}, 0); }, 1500);
      },
      60000);
  EXPECT_TRUE(advanced) << Describe(300, 50);
  EXPECT_TRUE(Near(748, 348, {40, 180, 90}, 0)) << Describe(748, 348);

  SendClose();
  int code = WaitExit(game_, 20000);
  EXPECT_EQ(code, 0) << test::ReadFileBytes(dir_.path() + "/game.err");
  if (code != -1) game_ = -1;
}

}  // namespace
}  // namespace orv
