// A load through the program's own start-up and main loop: the loading image
// is faded in and out around it, each step presented on its own; without an
// image the load clears the screen once; the game runs on after the load.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/variable_store.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;

// Saves slot 1, then loads it once: the script goes on after its Save with
// "#loads" (kept by the shared data, not by the slot) at 2, and shows green.
std::string LoadScript(bool withImage) {
  std::string s =
      "// load with a loading image\r\n"
      "chapter main {\r\n"
      "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #203040);\r\n";
  if (withImage) s += "  #SYSTEM_loading_image = \"sys/load.png\";\r\n";
  s +=
      "  Draw();\r\n"
      "  Save(1);\r\n"
      "  #loads = #loads + 1;\r\n"
      "  if (#loads == 1) { Load(1); }\r\n"
      "  CreateColor(\"done\", 5, 0, 0, 64, 64, #00FF00);\r\n"
      "  Draw();\r\n"
      "  while (1) { WaitKey(); }\r\n"
      "}\r\n";
  return s;
}

// One letter per present: B the image's box at (312, 238), W the whole
// screen, O anything else.
std::string PresentedShapes() {
  std::string shapes;
  for (const test::PresentedRect& r : test::PresentedRects()) {
    if (r.x0 == 312 && r.y0 == 238 && r.x1 == 714 && r.y1 == 340) shapes += 'B';
    else if (r.x0 == 0 && r.y0 == 0 && r.x1 == 1024 && r.y1 == 576) shapes += 'W';
    else shapes += 'O';
  }
  return shapes;
}

GameRunResult PlayLoad(bool withImage) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", LoadScript(withImage));
  game.Write("sys/load.png",
             test::MakePng(400, 100, 2, 8, false, [](int, int, int c) { return c == 1 ? 200u : 40u; }));
  std::vector<GameAction> actions = {
      test::WaitRunning(),
      test::ProbeUntil("loaded", "2 256",
                       [] {
                         std::optional<ScriptVariable> loads = FindVariable("#loads");
                         return std::to_string(loads ? int(loads->value) : 0) + " " +
                                std::to_string(Engine().state.load());
                       }),
      test::WaitForInput(),
      test::Probe("shapes", PresentedShapes),
      test::Probe("state", [] { return std::to_string(Engine().state.load()); }),
      test::Probe("cursor", [] { return std::to_string(GetCurrentCursorId()); }),
      test::Capture("after"),
      test::CloseWindow()};
  return test::RunGame(game.path(), actions, {.timeLimitMs = 90000});
}

TEST(LoadingImageE2e, TheImageFadesInAndOutAroundTheLoad) {
  GameRunResult r = PlayLoad(true);
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["loaded"], "2 256");
  // The screen cleared whole, 16 steps in and 16 out at (312, 238), each
  // presented, and the screen cleared whole again. The first step out also
  // shows what the restore marked, on a cleared frame.
  EXPECT_TRUE(std::regex_search(r.probes["shapes"], std::regex("WB{16}[BW]B{15}W"))) << r.probes["shapes"];
  EXPECT_EQ(r.probes["state"], "256");
  EXPECT_EQ(r.probes["cursor"], std::to_string(IDC_ARROW));
  const test::CapturedFrame* f = r.Frame("after");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->At(32, 32) & 0xFFFFFF, 0x00FF00u) << "the script ran on after the load";
  EXPECT_EQ(f->At(500, 300) & 0xFFFFFF, 0x203040u) << "the saved scene stands, the image is gone";
}

TEST(LoadingImageE2e, WithoutAnImageTheLoadPresentsNoFade) {
  GameRunResult r = PlayLoad(false);
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["loaded"], "2 256");
  EXPECT_EQ(r.probes["shapes"].find('B'), std::string::npos) << r.probes["shapes"];
  EXPECT_EQ(r.probes["state"], "256");
  EXPECT_EQ(r.probes["cursor"], std::to_string(IDC_ARROW));
  const test::CapturedFrame* f = r.Frame("after");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->At(32, 32) & 0xFFFFFF, 0x00FF00u) << "the script ran on after the load";
}

}  // namespace
}  // namespace orv
