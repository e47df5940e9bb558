// The real program with a scene that is emptied while the game waits: the
// picture goes black and the frame thread rests instead of spinning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;


TEST(EmptyScene, DeletingEverythingShowsAnEmptyPictureAndLeavesTheProcessorIdle) {
  test::TempDir game;
  game.Write("system/System.ini",
             test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt",
             "// empty scene\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"c\", 0, 0, 0, 1024, 576, #FF8040);\r\n"
             "  WaitKey();\r\n"
             "  Delete(\"*\");\r\n"
             "  Wait(4000);\r\n"
             "  WaitKey();\r\n"
             "}\r\n");
  const int window = 2000;
  std::vector<GameAction> actions = {
      test::WaitForInput(20000), test::Capture("shown"),       test::Click(10, 10),
      test::SleepFor(800),       test::Capture("deleted"),     test::MeasureCpu("empty", window),
      test::WaitForInput(20000), test::CloseWindow(),
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* shown = r.Frame("shown");
  const test::CapturedFrame* deleted = r.Frame("deleted");
  ASSERT_TRUE(shown && deleted) << r.Describe();
  EXPECT_EQ(shown->At(500, 300) & 0xFFFFFF, 0xFF8040u);
  EXPECT_EQ(deleted->At(500, 300) & 0xFFFFFF, 0u) << "the deleted picture stayed on screen";
  // A frame thread spinning on the empty scene uses a whole core; resting, the
  // program uses a small part of one, even in the sanitizer build.
  ASSERT_EQ(r.cpuMs.count("empty"), 1u);
  EXPECT_LT(r.cpuMs.at("empty"), window * 0.4) << "processor time while the scene was empty";
}

}  // namespace
}  // namespace orv
