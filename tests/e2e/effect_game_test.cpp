// Layer effects played through the program's own start-up: screen filters over
// a red background, a mosaic, a TurnOver, a split and a FloatBubble attached by
// DrawEffect, a Plain node that "Passive" freezes while the scene below
// changes, and rain from a fixed sequence of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/variable_store.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "compositor/effect_tables.h"
#include "platform/random.h"
#include "support/image_fixtures.h"
#include "support/rain_model.h"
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
    "  CreateTexture(\"bubble\", 1, 900, 100, \"pat.png\");\r\n"
    "  DrawEffect(\"bubble\", 0, \"FloatBubble\", 0, 0, );\r\n"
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
  game.Write("data/particle.png", test::MakePng(32, 32, 6, 8, false, [](int x, int y, int c) {
               return c == 3 ? 255u : unsigned(x * 8 + y + c);
             }));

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

  // TurnOver at rest: its quads one row below the picture's place, each
  // showing its own cell of 3 x 2 pixels, the last column cut at the
  // picture's edge, the last row one pixel high.
  auto pattern = [](int x, int y) {
    return PatternChannel(x, y, 0) << 16 | PatternChannel(x, y, 1) << 8 | PatternChannel(x, y, 2);
  };
  int exact = 0;
  for (int y = 0; y < 63; ++y)
    for (int x = 0; x < 64; ++x) exact += Rgb(f, 700 + x, 301 + y) == pattern(x, y);
  EXPECT_EQ(exact, 64 * 63);
  int around = 0;  // the picture's last row is in no piece
  for (int x = 695; x < 770; ++x) around += (Rgb(f, x, 300) == 0xFF0000u) + (Rgb(f, x, 364) == 0xFF0000u);
  EXPECT_EQ(around, 2 * 75);
  // The split slid to the bottom of the screen and ended there: nothing of it shows.
  int red = 0;
  for (int y = 290; y < 380; ++y)
    for (int x = 790; x < 880; ++x) red += Rgb(f, x, y) == 0xFF0000u;
  EXPECT_EQ(red, 90 * 90);
  // FloatBubble takes the picture's place and shows nothing.
  EXPECT_EQ(Rgb(f, 910, 110), 0xFF0000u);
  EXPECT_EQ(Rgb(f, 950, 150), 0xFF0000u);

  const test::CapturedFrame* g = r.Frame("frozen");
  EXPECT_EQ(Rgb(g, 50, 50), 0x000000u) << "the background is erased";
  EXPECT_EQ(Rgb(g, 150, 350), 0xFF0000u) << "the Plain node keeps its picture";
  EXPECT_EQ(Rgb(g, 150, 130), 0x000000u) << "Monochrome of black";
}


// A wave that shrinks to nothing while the game waits, and a split replaced
// by a mosaic half-way by a process (the split's node lies under it) while the
// game waits: once they are over, nothing of them stays beside the pictures.
// No node covers the screen and the frames run on throughout, so only what is
// marked is drawn again.
constexpr char kEndingScript[] =
    "// effects that end\r\n"
    "chapter main {\r\n"
    "  CreateTexture(\"wave\", 1, 200, 100, \"pat.png\");\r\n"
    "  CreateProcess(\"swap\", 0, 0, 0, \"swap\");\r\n"
    "  CreateTexture(\"swap/split\", 1, 600, 100, \"pat.png\");\r\n"
    "  DrawEffect(\"swap/split\", 4000, \"HardSplit\", 0, 0, );\r\n"
    "  Request(\"swap\", \"Start\");\r\n"
    "  DrawEffect(\"wave\", 800, \"MiddleWave\", 300, 0, );\r\n"
    "  Wait(600000);\r\n"
    "}\r\n"
    "cut swap {\r\n"
    "  Wait(1500);\r\n"
    "  DrawEffect(\"split\", 0, \"Mosaic\", 0, 0, );\r\n"
    "  $ready = 1;\r\n"
    "}\r\n";

TEST(EffectGame, WavesAndReplacedSplitsLeaveNothingBesideThePictures) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kEndingScript);
  game.Write("pat.png", test::MakePng(64, 64, 2, 8, false, PatternChannel));
  auto ready = [] {
    auto v = FindVariable("$ready");
    return std::to_string(v ? int(v->value) : -1);
  };
  GameRunResult r = test::RunGame(game.path(),
                                  {test::ProbeUntil("ready", "1", ready, 60000), test::SleepFor(2000),
                                   test::Capture("after"), test::CloseWindow()},
                                  {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.probes["ready"], "1") << r.Describe();
  const test::CapturedFrame* f = r.Frame("after");
  ASSERT_NE(f, nullptr);
  auto inside = [](int x, int y, int left) { return x >= left && x < left + 64 && y >= 100 && y < 164; };
  int waveLeft = 0, splitLeft = 0;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 1024; ++x) {
      if (inside(x, y, 200) || inside(x, y, 600) || Rgb(f, x, y) == 0) continue;
      (x < 400 ? waveLeft : splitLeft)++;
    }
  EXPECT_EQ(waveLeft, 0) << "rows the wave drew";
  EXPECT_EQ(splitLeft, 0) << "pieces of the split";
  const uint32_t pixel = PatternChannel(10, 20, 0) << 16 | PatternChannel(10, 20, 1) << 8 | PatternChannel(10, 20, 2);
  EXPECT_EQ(Rgb(f, 200 + 10, 100 + 20), pixel) << "the waved picture whole in its place";
  EXPECT_EQ(Rgb(f, 600 + 10, 100 + 20), pixel) << "the split one too";
}

constexpr char kRainScript[] =
    "// rain\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #FF0000);\r\n"
    "  WaitKey();\r\n"
    "  $SYSTEM_effect_rain_dencity = 5;\r\n"
    "  $SYSTEM_effect_rain_speed = 12;\r\n"
    "  CreateEffect(\"rain\", 5, 100, 100, 200, 150, \"Rain\");\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

constexpr int kRainX = 100, kRainY = 100, kRainW = 200, kRainH = 150, kRainCount = 5;
constexpr uint32_t kRainSeed = 12;

// A channel of the grey ramp entry over red, blended by its alpha.
int OverRed(uint32_t ramp, int shift) {
  const int a = int(ramp >> 24), s = int(ramp >> shift) & 0xFF, d = shift == 16 ? 0xFF : 0;
  return d + (s - d) * a / 255;
}

// Blending rounds its own way: a channel may differ by this much.
constexpr int kBlendTolerance = 3;

bool ShownAs(uint32_t shown, uint32_t surface) {
  if (surface >> 24 == 0) return (shown & 0xFFFFFF) == 0xFF0000u;
  for (int shift : {0, 8, 16})
    if (std::abs(int(shown >> shift & 0xFF) - OverRed(surface, shift)) > kBlendTolerance) return false;
  return true;
}

TEST(EffectGame, RainShowsTheStreaksOfItsDraws) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kRainScript);
  static std::atomic<int> drawsMade{0};
  const std::vector<GameAction> actions = {
      test::WaitForInput(),
      test::Probe("draws",
                  [] {
                    SetRandomSourceForTesting([d = test::Draws{kRainSeed}]() mutable {
                      drawsMade.fetch_add(1);
                      return d();
                    });
                    return std::string("set");
                  }),
      test::Click(900, 500),
      // 128 streaks of six draws each.
      test::ProbeUntil("made", "yes", [] { return std::string(drawsMade.load() >= 128 * 6 ? "yes" : "no"); }, 30000),
      test::SleepFor(300),
      test::Capture("rain"),
      test::CloseWindow(),
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["made"], "yes");
  const test::CapturedFrame* f = r.Frame("rain");
  ASSERT_NE(f, nullptr);

  BuildTrigTables();
  std::array<test::StreakModel, 128> streaks =
      test::MakeModelStreaks(test::Draws{kRainSeed}, kRainW, kRainH, test::RainModelSpeeds(12));
  auto shownAt = [&](int x, int y) { return f->At(kRainX + x, kRainY + y); };
  // Where each of the five drawn streaks has got to is a matter of time. The
  // candidates of a streak: the points of its path whose ramp the frame shows
  // in that column (one per different drawing). One choice per streak must
  // then give the whole area: the ramps where they are, red everywhere else.
  constexpr int32_t kNowhere = -100000;
  std::vector<std::vector<RasterPoint>> candidates(kRainCount);
  for (int i = 0; i < kRainCount; ++i) {
    const test::StreakModel& s = streaks[size_t(i)];
    for (int j = 0; j < s.points; ++j) {
      const RasterPoint p = s.path[size_t(j)];
      const int32_t top = std::max(p.y, 0), end = std::min(p.y + kRainRampEntries, kRainH);
      if (top >= end) {  // a point that draws nothing
        if (candidates[size_t(i)].empty() || candidates[size_t(i)][0].y != kNowhere)
          candidates[size_t(i)].insert(candidates[size_t(i)].begin(), RasterPoint{0, kNowhere, 0});
        continue;
      }
      bool match = true;
      for (int32_t row = top; match && row < end; ++row) match = ShownAs(shownAt(p.x, row), rainRampTable[row - top]);
      if (!match) continue;
      auto same = [&](const RasterPoint& q) {
        return q.x == p.x && std::max(q.y, 0) == top && std::min(q.y + kRainRampEntries, kRainH) == end;
      };
      if (std::none_of(candidates[size_t(i)].begin(), candidates[size_t(i)].end(), same))
        candidates[size_t(i)].push_back(p);
    }
    ASSERT_FALSE(candidates[size_t(i)].empty()) << "streak " << i << " is not in the frame";
  }
  auto areaShown = [&](const std::vector<uint32_t>& model) {
    for (int y = 0; y < kRainH; ++y)
      for (int x = 0; x < kRainW; ++x)
        if (!ShownAs(shownAt(x, y), model[size_t(y) * kRainW + size_t(x)])) return false;
    return true;
  };
  std::vector<size_t> choice(kRainCount, 0);
  std::vector<uint32_t> model;
  bool shown = false;
  for (;;) {
    model.assign(size_t(kRainW) * kRainH, 0u);
    for (int i = 0; i < kRainCount; ++i)
      test::DrawModelStreak(model, kRainW, kRainH, candidates[size_t(i)][choice[size_t(i)]]);
    if ((shown = areaShown(model))) break;
    int i = 0;
    while (i < kRainCount && ++choice[size_t(i)] == candidates[size_t(i)].size()) choice[size_t(i++)] = 0;
    if (i == kRainCount) break;
  }
  EXPECT_TRUE(shown) << "no place of the five streaks gives the frame";
  const int streakPixels = int(std::count_if(model.begin(), model.end(), [](uint32_t m) { return m != 0; }));
  EXPECT_GT(streakPixels, 100);
}

}  // namespace
}  // namespace orv
