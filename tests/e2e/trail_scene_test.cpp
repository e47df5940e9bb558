// A motion trail played through the program's own start-up: SetBlur on a red
// block, a timed Move, and the shown frames while the copies trail behind the
// block and after they caught up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/scene_lock.h"
#include "scene/motion_trail.h"
#include "scene/node_path.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/script_context.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr char kScript[] =
    "// a trail\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  CreateColor(\"red\", 10, 100, 300, 40, 40, #FF0000);\r\n"
    "  SetBlur(\"red\", TRUE, 4, 500, 150, FALSE);\r\n"
    "  Move(\"red\", 4000, 900, 300);\r\n"
    "  WaitMove(\"red\");\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

// Waits (inside the game, up to 20 s) until the block is in the middle of its
// way with its last copy well behind it; answers "<x> <last copy x> <pending>".
test::GameAction WaitForTrailMidway() {
  return test::Probe("midway", [] {
    std::string answer = "never";
    for (int i = 0; i < 2000; ++i) {
      {
        SceneLockGuard lock;
        SceneNode* n = FindNodeByPath(FindFirstTopNode(GetScriptRuntime().normalChain.ownerId.load()), "red");
        if (n && n->trail.copies && n->x >= 400 && n->x <= 700) {
          answer = std::to_string(n->x) + " " + std::to_string(n->trail.copies->x[4]) + " " +
                   std::to_string(n->trail.pending[kTrailMove]);
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return answer;
  });
}

uint32_t Rgb(const test::CapturedFrame* f, int x, int y) { return f ? f->At(x, y) & 0xFFFFFF : 0xDEADu; }

// The first column (from the left, at row y) that holds anything but black.
int FirstLitColumn(const test::CapturedFrame* f, int y) {
  for (int x = 0; x < 1024; ++x)
    if (Rgb(f, x, y) != 0) return x;
  return -1;
}

TEST(TrailScene, CopiesTrailTheMovingBlockAndGoWhenItArrives) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kScript);
  const std::vector<test::GameAction> actions = {
      test::WaitRunning(), WaitForTrailMidway(), test::Capture("moving"),
      test::WaitForInput(), test::Capture("arrived"), test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_NE(r.probes["midway"], "never");
  int nodeX = 0, copyX = 0, pending = 0;
  ASSERT_EQ(std::sscanf(r.probes["midway"].c_str(), "%d %d %d", &nodeX, &copyX, &pending), 3) << r.probes["midway"];
  EXPECT_EQ(pending, 1);
  EXPECT_LT(copyX + 40, nodeX) << "the last copy runs well behind the block";

  // While moving: fainter red copies left of the full red block, black right of it.
  const test::CapturedFrame* moving = r.Frame("moving");
  ASSERT_NE(moving, nullptr);
  const int first = FirstLitColumn(moving, 320);
  int full = first;
  while (full >= 0 && full < 1024 && Rgb(moving, full, 320) != 0xFF0000u) ++full;
  ASSERT_GT(first, 100) << "the copies have left the start";
  EXPECT_GT(full - first, 40) << "copies stretch out behind the block";
  const uint32_t faint = Rgb(moving, first + 2, 320);
  EXPECT_GT(faint >> 16, 0x20u);
  EXPECT_LT(faint >> 16, 0xF0u);
  EXPECT_EQ(faint & 0xFFFF, 0u);
  EXPECT_EQ(Rgb(moving, full + 60, 320), 0u) << "nothing ahead of the block";

  // Arrived: the block alone at its target.
  const test::CapturedFrame* arrived = r.Frame("arrived");
  EXPECT_EQ(FirstLitColumn(arrived, 320), 900);
  EXPECT_EQ(Rgb(arrived, 920, 320), 0xFF0000u);
  EXPECT_EQ(Rgb(arrived, 880, 320), 0u);
}

}  // namespace
}  // namespace orv
