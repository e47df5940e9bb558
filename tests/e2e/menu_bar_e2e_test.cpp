// The menu bar through the program's own start-up: switched on by the
// settings, its 68 images loaded from Data/ctrl/ (generated here), its
// 460x30 window placed under the game window, hidden in full screen, and its
// clicks served by its own handler, which does not end a WaitKey.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compositor/menu_bar.h"
#include "core/game_window.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "platform/sdl_sub_window.h"
#include "platform/sdl_window.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;

// The menu text goes after the minimal settings unchanged, so it must be a whole section with its
// own header, or empty to leave the section out.
std::string SystemIni(const std::string& menu) {
  return test::MinimalSystemIni("main.txt", "bar") +
         menu;
}

std::string MenuSection(const char* enable) { return std::string("[") + kSectionMenu + "]\r\nenable=" + enable + "\r\n"; }

// The pattern must hold exactly one int conversion. The buffer keeps at most 31 characters and
// snprintf cuts off the rest; "at%02d.png" with 3 gives "at03.png".
std::string Numbered(const char* pattern, int n) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// Every image of the bar, br.png 460x30 dark green, the others 8x8.
void WriteBarImages(const test::TempDir& game, const std::string& leaveOut = {}) {
  std::vector<std::string> names = {"br.png", "slbr.png", "sltb.png", "bt01.png", "bt02.png"};
  for (int i = 1; i <= 15; ++i) names.push_back(Numbered("at%02d.png", i));
  for (int i = 1; i <= 2; ++i) names.push_back(Numbered("nr%02d.png", i));
  for (int i = 1; i <= 12; ++i) names.push_back(Numbered("ct%02d.png", i));
  // The comma joins both pushes into one loop body, so each pass adds an sv and an ld name.
  for (int i = 1; i <= 3; ++i) names.push_back(Numbered("sv%02d.png", i)), names.push_back(Numbered("ld%02d.png", i));
  for (int i = 1; i <= 7; ++i) names.push_back(Numbered("mv%02d.jpg", i));
  for (int i = 1; i <= 3; ++i) names.push_back(Numbered("wt%02d.jpg", i));
  for (int i = 1; i <= 18; ++i) names.push_back(Numbered("cs%02d.png", i));
  // 5 + 15 + 2 + 12 + 6 + 7 + 3 + 18 = 68. A failed ASSERT returns only from this function, so
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(names.size(), 68u);
  const uint8_t grey[3] = {128, 128, 128};
  const std::string small = test::MakePng(8, 8, 6, 8, false, [](int, int, int c) { return c == 3 ? 255u : 90u; });
  const std::string jpeg = test::MakeJpeg(8, 8, 3, grey);
  const std::string bar = test::MakePng(460, 30, 2, 8, false, [](int, int, int c) { return c == 1 ? 100u : 0u; });
  for (const std::string& name : names) {
    // Skipped here rather than left off the list, so the count above holds at 68 while 67 files
    // are written.
    if (name == leaveOut) continue;
    const std::string& bytes = name == "br.png" ? bar : name.find(".jpg") != std::string::npos ? jpeg : small;
    game.Write("Data/ctrl/" + name, bytes);
  }
}

// $after tells the probes whether the first WaitKey has ended: 0 while it waits, 1 once it is
// over. Full screen is asked for only after that, so the bar can be measured and clicked in a
// window first.
constexpr char kScript[] =
    "// the bar\r\n"
    "chapter main {\r\n"
    "  $after = 0;\r\n"
    "  WaitKey();\r\n"
    "  $after = 1;\r\n"
    "  $SYSTEM_window_full = 1;\r\n"
    "  while (1) {\r\n"
    "    WaitKey();\r\n"
    "  }\r\n"
    "}\r\n";

// Polls every 20 ms and tests once more after the deadline, so a condition that came true during
// the last sleep still counts.
bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// -1 stands for a variable that does not exist yet, which keeps it apart from the script's own 0.
int After() {
  auto v = FindVariable("$after");
  return v ? static_cast<int>(v->value) : -1;
}

// Where the bar's window is against the game window's bottom centre.
std::string BarPlace() {
  if (!SdlSubWindowOpen()) return "no bar";
  int x = 0, y = 0, w = 0, h = 0, gx = 0, gy = 0, gw = 0, gh = 0;
  SdlSubWindowRect(x, y, w, h);
  SDL_GetWindowPosition(SdlGameWindow(), &gx, &gy);
  SDL_GetWindowSize(SdlGameWindow(), &gw, &gh);
  char text[120];
  // dx and dy are distances from the expected place, both 0 when it is met. With a game window
  // 1024 wide, the bar's left edge belongs at gx + 512 - 230 = gx + 282, and its top at gy + gh.
  std::snprintf(text, sizeof text, "%dx%d dx %d dy %d shown %d images %d", w, h, x - (gx + gw / 2 - w / 2),
                y - (gy + gh), SdlSubWindowShown() ? 1 : 0, MenuBarImageCount());
  return text;
}

// A left click pushed for the bar's window; the WaitKey must still wait.
std::string ClickOnBar() {
  for (uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      // The window id marks the event as the bar's; x and y are relative to that window, inside
      // its 460x30.
      e.motion.windowID = SdlSubWindowId();
      e.motion.x = 100;
      e.motion.y = 10;
    } else {
      e.button.windowID = SdlSubWindowId();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = 100;
      e.button.y = 10;
    }
    SDL_PushEvent(&e);
  }
  // That nothing happens cannot be polled for, so the script gets a fixed time in which a WaitKey
  // ended by the click would have set $after to 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return "after " + std::to_string(After());
}

// The results of both waits are dropped: after a timeout the returned text shows the state
// reached, and the comparison in the test fails on it.
std::string HiddenInFullScreen() {
  WaitUntil([] { return GetGameWindow().fullScreen.load() == 1; });
  WaitUntil([] { return !SdlSubWindowShown(); }, 5000);
  return "full " + std::to_string(GetGameWindow().fullScreen.load()) + " shown " +
         std::to_string(SdlSubWindowShown() ? 1 : 0);
}

TEST(MenuBarE2e, FullSetGivesABarUnderTheWindowThatIgnoresClicksAndHidesInFullScreen) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni(MenuSection("true")));
  game.Write("main.txt", kScript);
  ASSERT_NO_FATAL_FAILURE(WriteBarImages(game));
  // The order matters: the click on the bar must come while the first WaitKey waits, since the
  // click at (512, 288) in the game window ends it and sends the script on to full screen.
  std::vector<GameAction> actions = {
      test::WaitRunning(),          test::WaitForInput(),
      test::Probe("place", BarPlace), test::Probe("click", ClickOnBar),
      test::Click(512, 288),        test::WaitForInput(),
      test::Probe("full", HiddenInFullScreen), test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["place"], "460x30 dx 0 dy 0 shown 1 images 68");
  EXPECT_EQ(r.probes["click"], "after 0");
  EXPECT_EQ(r.probes["full"], "full 1 shown 0");
}

TEST(MenuBarE2e, WithoutTheSectionThereIsNoBar) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni(""));
  game.Write("main.txt", kScript);
  // The full set of images is there, so only the absent section can account for the absent bar.
  ASSERT_NO_FATAL_FAILURE(WriteBarImages(game));
  std::vector<GameAction> actions = {test::WaitRunning(), test::WaitForInput(), test::Probe("place", BarPlace),
                                     test::CloseWindow()};
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.probes["place"], "no bar");
}

TEST(MenuBarE2e, AMissingImageFailsStartUp) {
  // The last and the first name of the list, so neither end of the set may go unchecked. The
  // mixed-case "tRuE" has to switch the bar on too, or the gap would not matter.
  for (const char* missing : {"cs18.png", "br.png"}) {
    test::TempDir game;
    game.Write("system/System.ini", SystemIni(MenuSection("tRuE")));
    game.Write("main.txt", kScript);
    ASSERT_NO_FATAL_FAILURE(WriteBarImages(game, missing));
    // With no actions nothing closes the window; the run is expected to end by itself with exit
    // code 1.
    test::GameRunResult r = test::RunGame(game.path(), {}, {.timeLimitMs = 60000});
    EXPECT_EQ(r.exitCode, 1) << missing << ": " << r.Describe();
  }
}

}  // namespace
}  // namespace orv
