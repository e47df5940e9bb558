// The real program in skip mode: skipping races through waits over lines the
// player has read before and stops at the first line never read.
#include <SDL.h>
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


// The loop's first pass reads its lines and waits for a click. Ctrl, tapped
// during the second pass's Wait, turns skip mode on, in which WaitKey does not
// wait. The second pass then either takes a branch never taken before (an
// unread line: skipping stops, and the picture stays blue at that WaitKey) or
// only lines read in the first pass (skipping goes on out of the loop to the
// red picture, whose lines are new again).
TEST(SkipMode, StopsAtTheFirstUnreadLine) {
  for (bool unread : {true, false}) {
    SCOPED_TRACE(unread ? "unread branch" : "read lines only");
    test::TempDir game;
    game.Write("system/System.ini",
               test::MinimalSystemIni("main.txt", "e2e"));
    game.Write("main.txt", std::string("// skip mode\r\n"
                                       "chapter main {\r\n"
                                       "  CreateColor(\"c\", 0, 0, 0, 1024, 576, #2040C0);\r\n"
                                       "  while ($n < 2) {\r\n"
                                       "    Wait(1500);\r\n"
                                       "    $n = $n + 1;\r\n"
                                       "    if ($n == ") +
                               (unread ? "2" : "9") +
                               ") {\r\n"
                               "      $fresh = 1;\r\n"
                               "    }\r\n"
                               "    WaitKey();\r\n"
                               "  }\r\n"
                               "  CreateColor(\"c\", 0, 0, 0, 1024, 576, #FF0000);\r\n"
                               "  WaitKey();\r\n"
                               "}\r\n");
    const std::vector<GameAction> actions = {
        test::WaitForInput(20000), test::Click(10, 10),        test::SleepFor(500), test::PressKey(SDLK_LCTRL),
        test::WaitForInput(20000), test::Capture("stopped"),   test::CloseWindow(),
    };
    GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 60000});
    ASSERT_TRUE(r.actionsDone) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    const test::CapturedFrame* stopped = r.Frame("stopped");
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->At(500, 300) & 0xFFFFFF, unread ? 0x2040C0u : 0xFF0000u);
  }
}

}  // namespace
}  // namespace orv
