// Full screen through the program's own start-up (SDL's dummy display, whose
// desktop is 1024x768): a script refuses presentation mode 1 on the software
// renderer, enters full screen with bilinear stretching and leaves it, enters
// the 4:3 layout; the window record, "#SYSTEM_window_full", the present
// operations and the stretched picture are read inside the running program. A
// pushed render-device reset makes the display again and the next frame is
// presented whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compositor/d3d_device_steps.h"
#include "compositor/display_mode.h"
#include "compositor/presenter.h"
#include "compositor/presenter_sdl.h"
#include "core/game_window.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "platform/screen_layout.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;

// Polls every 20 ms and returns the outcome instead of failing the test, so callers can put it in
// their probe text. It sleeps on the calling thread; whatever it waits for must happen on another
// one.
bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more check after the deadline catches a condition that came true during the last sleep,
  // and gives a wait of 0 ms its single try.
  return done();
}

// A missing variable reads as -1, which matches neither 0 nor 1, so SwitchState cannot take it for
// a finished switch.
int WindowFullVariable() {
  auto v = FindVariable("#SYSTEM_window_full");
  return v ? static_cast<int>(v->value) : -1;
}

const char* PresentName() {
  void (*p)(const DirtyRect&) = GetPresenterOps().present;
  if (p == PresentCopy) return "copy";
  if (p == PresentGdiStretch) return "nearest";
  if (p == PresentGdiStretchSmooth) return "bilinear";
  if (p == PresentDirect3D) return "interpolated";
  return "other";
}

// The state of the switch once it has happened.
std::string SwitchState(int full) {
  // The script's assignment and the window's change need not happen together, so both must agree
  // before anything is read. A timeout is not reported here: the text below then shows the values
  // as they stand, and the comparison in the test fails on them.
  WaitUntil([full] { return GetGameWindow().fullScreen.load() == full && WindowFullVariable() == full; });
  ScreenLayout layout = GetScreenLayout();
  char text[200];
  // The last field is 96 only when the frame's picture starts at row 96 of the surface; 0 stands
  // for every other start, not just for row 0.
  std::snprintf(text, sizeof text, "full %d var %d present %s layout %d fourThree %d top %d",
                GetGameWindow().fullScreen.load(), WindowFullVariable(), PresentName(), layout.fullScreen ? 1 : 0,
                DisplayModeChanged() ? 1 : 0, FramePicture() == GetDibSurface().rows[96] ? 96 : 0);
  return text;
}

// The top-left pixel of the stretched picture once the frames drew it red.
std::string StretchedCorner() {
  uint32_t corner = 0;
  // The pixel is copied out inside the callback, and the wait goes on while its colour is black.
  // If no red frame arrives in time, the result is "000000".
  WaitUntil([&] {
    WithFullScreenSurface([&](DibSurface& s, const FullScreenScale&) { corner = s.rows[0][0]; });
    return (corner & 0x00FFFFFFu) != 0;
  });
  char text[64];
  std::snprintf(text, sizeof text, "%06X", corner & 0x00FFFFFFu);
  return text;
}

std::string ResetDevice() {
  // Both counts are taken before the event is pushed. Read afterwards, they could already include
  // the remake, and the waits for a higher count would run out.
  const int remakes = SdlDisplayRemakeCount(), whole = SdlDisplayWholePresentCount();
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_RENDER_DEVICE_RESET;
  // SDL copies the event into its queue, so the local one may go out of scope.
  SDL_PushEvent(&e);
  bool remade = WaitUntil([&] { return SdlDisplayRemakeCount() > remakes; });
  bool presented = WaitUntil([&] { return SdlDisplayWholePresentCount() > whole; });
  return std::string(remade ? "remade" : "not remade") + (presented ? " whole" : " partial") + " lost " +
         std::to_string(DeviceLost());
}

// Three settings in turn: 1 is refused, 3 stretches bilinearly, 0 uses the 4:3 layout. Each
// WaitKey holds one state until the test has probed it and clicked, so the waits here and the
// clicks in the test must be changed together. The left half is red, which gives the corner probe
// its colour.
constexpr char kScript[] =
    "// full screen\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"l\", 0, 0, 0, 512, 576, #FF0000);\r\n"
    "  CreateColor(\"r\", 0, 512, 0, 512, 576, #0000FF);\r\n"
    "  Draw();\r\n"
    "  $SYSTEM_video_aspect_fixed = 1;\r\n"
    "  Message(\"e2e\", String(\"aspect %d hal %d\", $SYSTEM_video_aspect_fixed, EnableDirect3DHAL()));\r\n"
    "  $SYSTEM_video_aspect_fixed = 3;\r\n"
    "  $SYSTEM_window_full = 1;\r\n"
    "  WaitKey();\r\n"
    "  $SYSTEM_window_full = 0;\r\n"
    "  WaitKey();\r\n"
    "  $SYSTEM_video_aspect_fixed = 0;\r\n"
    "  $SYSTEM_window_full = 1;\r\n"
    "  WaitKey();\r\n"
    "  $SYSTEM_window_full = 0;\r\n"
    "  while (1) { WaitKey(); }\r\n"
    "}\r\n";

TEST(FullScreenE2e, ScriptSwitchesFullScreenFormsThroughTheRealStartUp) {
  test::TempDir game;
  game.Write("system/System.ini",
             test::MinimalSystemIni("main.txt", "fs"));
  game.Write("main.txt", kScript);
  // WaitForInput only shows that the script reached its WaitKey; SwitchState then waits for the
  // switch itself. The reset is pushed while the game is back in its window, between the two
  // full-screen forms.
  std::vector<GameAction> actions = {
      test::WaitRunning(),
      test::WaitForInput(),
      test::Probe("bilinear", [] { return SwitchState(1); }),
      test::Probe("corner", StretchedCorner),
      test::Click(512, 300),
      test::WaitForInput(),
      test::Probe("window", [] { return SwitchState(0); }),
      test::Probe("reset", ResetDevice),
      test::Click(512, 300),
      test::WaitForInput(),
      test::Probe("fourThree", [] { return SwitchState(1); }),
      test::Click(512, 300),
      test::WaitForInput(),
      test::Probe("back", [] { return SwitchState(0); }),
      test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // String 105, "現在のマシン環境では、ハードウェア補間はご利用になれません。", shown headless on stderr.
  EXPECT_NE(r.errorOutput.find("\xE3\x83\x8F\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2"),
            std::string::npos)
      << r.Describe();
  // The script assigned 1 and reads back 0, so the refusal also resets the setting.
  EXPECT_NE(r.errorOutput.find("[e2e] aspect 0 hal 0"), std::string::npos) << r.Describe();
  EXPECT_EQ(r.probes["bilinear"], "full 1 var 1 present bilinear layout 1 fourThree 0 top 0");
  // Full red weighed twice by 255 - 0: 255 -> 254 -> 253.
  EXPECT_EQ(r.probes["corner"], "FD0000");
  EXPECT_EQ(r.probes["window"], "full 0 var 0 present copy layout 0 fourThree 0 top 0");
  EXPECT_EQ(r.probes["reset"], "remade whole lost 0");
  // The picture keeps its 1024x576 size on the 1024x768 desktop, hence a plain copy; the 192 spare
  // rows are split in two, and (768 - 576) / 2 = 96 is the top.
  EXPECT_EQ(r.probes["fourThree"], "full 1 var 1 present copy layout 1 fourThree 1 top 96");
  EXPECT_EQ(r.probes["back"], "full 0 var 0 present copy layout 0 fourThree 0 top 0");
}

}  // namespace
}  // namespace orv
