// The real program plays a scene in which a large sprite with alpha fades and
// a second one moves: over a second of such frames, the frame thread makes no
// heap allocation, with one blending thread and with the two blend workers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor/presenter.h"
#include "core/scene_lock.h"
#include "counting_new.h"
#include "scene/scene_engine.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "[スクリプト]" / "[ウィンドウ]"
constexpr char kScriptSection[] = "[\x83\x58\x83\x4E\x83\x8A\x83\x76\x83\x67]\r\n";
constexpr char kWindowSection[] = "[\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45]\r\n";

// A picture with alpha as game art has it: solid bands, clear bands, soft edges.
std::string ArtPng(int width, int height, unsigned red) {
  return test::MakePng(width, height, 6, 8, false, [red](int x, int y, int c) -> unsigned {
    if (c == 3) {
      const int band = (x / 32 + y / 32) % 4;
      return band < 2 ? 255 : band == 2 ? 0 : static_cast<unsigned>(x * 5 % 256);
    }
    return c == 0 ? red : c == 1 ? static_cast<unsigned>(y % 256) : 90u;
  });
}

// The frame picture's pixel in a solid band of the fading sprite.
std::string Shown() {
  SceneLockGuard lock;
  return std::to_string(FramePicture()[size_t(116) * kFrameWidth + 116]);
}

TEST(SteadyFrames, TheFrameThreadAllocatesNothingWhileSpritesAnimate) {
  test::TempDir game;
  game.Write("system/System.ini",
             std::string(kScriptSection) + "start=main.txt\r\n" + kWindowSection + "title=e2e\r\n");
  game.Write("fade.png", ArtPng(480, 320, 250));
  game.Write("move.png", ArtPng(128, 128, 40));
  game.Write("main.txt",
             "// steady frames\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204080);\r\n"
             "  CreateTexture(\"fade\", 1, 100, 100, \"fade.png\");\r\n"
             "  CreateTexture(\"move\", 2, 0, 400, \"move.png\");\r\n"
             "  Fade(\"fade\", 30000, 0, \"\", \"\");\r\n"
             "  Move(\"move\", 30000, 880, 400, \"\", \"\");\r\n"
             "  WaitKey();\r\n"
             "}\r\n");
  for (int workers : {1, 2}) {
    SCOPED_TRACE(workers == 1 ? "one thread" : "two workers");
    const std::vector<test::GameAction> actions = {
        test::WaitForInput(30000),
        test::SleepFor(500),  // the first frames of the actions are behind
        test::Probe("before",
                    [] {
                      test::WatchAllocationsOf(FrameThreadId());
                      return Shown();
                    }),
        test::SleepFor(1000),
        test::Probe("after",
                    [] {
                      const int64_t n = test::WatchedAllocations();
                      test::WatchAllocationsOf(0);
                      return std::to_string(n) + " " + Shown();
                    }),
        test::CloseWindow(),
    };
    const test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 50000, .blendWorkers = workers});
    ASSERT_TRUE(r.actionsDone) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    const std::string before = r.probes.at("before"), after = r.probes.at("after");
    const size_t space = after.find(' ');
    ASSERT_NE(space, std::string::npos) << after;
    EXPECT_NE(after.substr(space + 1), before) << "the fade did not advance while allocations were counted";
    EXPECT_EQ(after.substr(0, space), "0") << "heap allocations of the frame thread in a second of frames";
  }
}

}  // namespace
}  // namespace orv
