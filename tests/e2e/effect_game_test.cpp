// Layer effects played through the program's own start-up: screen filters over
// a red background, a mosaic, a TurnOver and a split attached by DrawEffect,
// and a Plain node that "Passive" freezes while the scene below changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;


constexpr char kScript[] =
    "// layer effects\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #FF0000);\r\n"
    "  CreateTexture(\"tex\", 1, 600, 100, \"pat.png\");\r\n"
    "  CreateEffect(\"mono\", 5, 100, 100, 100, 60, \"Monochrome\");\r\n"
    "  CreateEffect(\"sepia\", 5, 220, 100, 100, 60, \"Sepia\");\r\n"
    "  CreateEffect(\"nega\", 5, 340, 100, 100, 60, \"NegaPosi\");\r\n"
    "  CreateEffect(\"blue\", 5, 460, 100, 100, 60, \"TaviroBlue\");\r\n"
    "  CreateEffect(\"plain\", 5, 100, 300, 200, 100, \"Plain\");\r\n"
    "  DrawEffect(\"tex\", 0, \"Mosaic\", 1000, 500, );\r\n"
    "  CreateTexture(\"turn\", 1, 700, 300, \"pat.png\");\r\n"
    "  DrawEffect(\"turn\", 1000, \"TurnOver\", 0, 0, );\r\n"
    "  CreateTexture(\"split\", 1, 800, 300, \"pat.png\");\r\n"
    "  DrawEffect(\"split\", 0, \"HardSplit\", 0, 1000, );\r\n"
    "  WaitKey();\r\n"
    "  Request(\"plain\", \"Passive\");\r\n"
    "  Request(\"bg\", \"Erase\");\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

// The pattern picture: every pixel differs from its neighbours.
unsigned PatternChannel(int x, int y, int c) { return c == 0 ? x * 4u : c == 1 ? y * 4u : unsigned(x * 7 + y * 3) & 255u; }

uint32_t Rgb(const test::CapturedFrame* f, int x, int y) { return f ? f->At(x, y) & 0xFFFFFF : 0xDEADu; }

TEST(EffectGame, FiltersMosaicAndAFrozenPlainInTheShownFrames) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kScript);
  game.Write("pat.png", test::MakePng(64, 64, 2, 8, false, PatternChannel));

  const std::vector<GameAction> actions = {
      test::WaitForInput(), test::Capture("filters"), test::Click(900, 500),
      test::WaitForInput(), test::Capture("frozen"),  test::CloseWindow(),
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();

  const test::CapturedFrame* f = r.Frame("filters");
  EXPECT_EQ(Rgb(f, 50, 50), 0xFF0000u);
  EXPECT_EQ(Rgb(f, 150, 130), 0x4C4C4Cu) << "Monochrome of red";
  EXPECT_EQ(Rgb(f, 270, 130), 0x6A6A4Cu) << "Sepia of red";
  EXPECT_EQ(Rgb(f, 390, 130), 0x00FFFFu) << "NegaPosi of red";
  EXPECT_EQ(Rgb(f, 510, 130), 0x4C609Cu) << "TaviroBlue of red";
  EXPECT_EQ(Rgb(f, 150, 350), 0xFF0000u) << "Plain copies";
  // The mosaic of 1000 per mille on 64 pixels: blocks of 6, the mean of each.
  auto mean = [](int bx, int by) {
    unsigned sum[3] = {};
    for (int y = by * 6; y < by * 6 + 6; ++y)
      for (int x = bx * 6; x < bx * 6 + 6; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += PatternChannel(x, y, c);
    return (sum[0] / 36) << 16 | (sum[1] / 36) << 8 | sum[2] / 36;
  };
  EXPECT_EQ(Rgb(f, 600, 100), mean(0, 0));
  EXPECT_EQ(Rgb(f, 605, 105), mean(0, 0));
  EXPECT_EQ(Rgb(f, 606, 100), mean(1, 0));
  EXPECT_EQ(Rgb(f, 600 + 62, 100), PatternChannel(62, 0, 0) << 16 | PatternChannel(62, 0, 1) << 8 | PatternChannel(62, 0, 2))
      << "right of the last whole block";

  // TurnOver at rest: its quads one row below the image's place.
  EXPECT_EQ(Rgb(f, 705, 300), 0xFF0000u);
  EXPECT_NE(Rgb(f, 705, 301), 0xFF0000u);
  EXPECT_NE(Rgb(f, 750, 340), 0xFF0000u);
  // The split slid to the bottom of the screen and ended there.
  EXPECT_EQ(Rgb(f, 810, 310), 0xFF0000u);
  EXPECT_EQ(Rgb(f, 850, 350), 0xFF0000u);

  const test::CapturedFrame* g = r.Frame("frozen");
  EXPECT_EQ(Rgb(g, 50, 50), 0x000000u) << "the background is erased";
  EXPECT_EQ(Rgb(g, 150, 350), 0xFF0000u) << "the Plain node keeps its picture";
  EXPECT_EQ(Rgb(g, 150, 130), 0x000000u) << "Monochrome of black";
}

}  // namespace
}  // namespace orv
