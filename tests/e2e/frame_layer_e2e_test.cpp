// The skip-express animation through the real start-up: a Ctrl tap turns skip
// mode on, the frame layer then replaces the scene with the express images, and
// the next tap takes it away again. The frames run all the time (LockVideo(FALSE)
// and a loop without waits), so that a tap always finds them running.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "scene/frame_layer.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {


std::string Png(uint32_t rgb) {
  return test::MakePng(64, 64, 2, 8, false, [rgb](int, int, int c) { return (rgb >> (16 - 8 * c)) & 0xFFu; });
}

TEST(FrameLayerE2e, SkipExpressShowsItsImagesInPlaceOfTheSceneUntilSkipEnds) {
  test::TempDir game;
  game.Write("system/System.ini",
             test::MinimalSystemIni("main.txt", "express"));
  game.Write("data/sk0.png", Png(0xC00000));
  game.Write("data/sk1.png", Png(0xC00000));
  game.Write("main.txt",
             "// express\r\nchapter main {\r\n  CreateColor(\"c\", 0, 0, 0, 1024, 576, #2040FF);\r\n"
             "  #SYSTEM_skip_express = 1;\r\n"
             "  #SYSTEM_skip_express_image = \"data/sk%d.png#1\";\r\n"
             "  Draw();\r\n  LockVideo(FALSE);\r\n"
             "  while (1) {\r\n    $spin = $spin + 1;\r\n  }\r\n}\r\n");
  auto layer = [](const char* name) { return test::Probe(name, [] { return std::to_string(FrameLayerSize()); }); };
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), test::SleepFor(1000), test::Capture("scene"), layer("before"),
       test::PressKey(SDLK_LCTRL), test::SleepFor(1000), test::Capture("express"), layer("skipping"),
       test::SleepFor(300), test::PressKey(SDLK_LCTRL), test::SleepFor(1000), test::Capture("after"),
       layer("after"), test::CloseWindow()},
      {.timeLimitMs = 120000});
  EXPECT_EQ(r.exitCode, 0) << r.Describe() << r.failure << r.errorOutput;
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.probes["before"], "0");
  EXPECT_EQ(r.probes["skipping"], "2") << "both express images";
  EXPECT_EQ(r.probes["after"], "0");
  EXPECT_EQ(r.Frame("scene")->At(10, 10) & 0xFFFFFF, 0x2040FFu);
  EXPECT_EQ(r.Frame("express")->At(10, 10) & 0xFFFFFF, 0xC00000u) << "the layer replaces the scene";
  EXPECT_EQ(r.Frame("after")->At(10, 10) & 0xFFFFFF, 0x2040FFu) << "the scene comes back";
}

}  // namespace
}  // namespace orv
