// Plays the demo game from the title to the end with clicks, checking the
// picture of every scene at chosen pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "support/game_runner.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"

namespace orv {
namespace {

using test::CapturedFrame;
using test::GameAction;
using test::GameRunResult;

// The demo as the build assembles it (demo_assets), next to the test programs.
std::string DemoFolder() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  path = path.substr(0, path.rfind('/'));  // <build>/tests
  return path.substr(0, path.rfind('/')) + "/demo";
}

struct Rgb {
  int r, g, b;
};

Rgb At(const CapturedFrame& f, int x, int y) {
  uint32_t p = f.At(x, y);
  return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

std::string Show(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Each channel within tol of the expected colour.
::testing::AssertionResult Near(const CapturedFrame* f, int x, int y, Rgb want, int tol = 12) {
  if (!f) return ::testing::AssertionFailure() << "frame not captured";
  Rgb got = At(*f, x, y);
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << f->name << " at (" << x << "," << y << ") is " << Show(got) << ", want "
                                       << Show(want);
}

// Colours the demo's pictures are drawn with (tools/demogen).
constexpr Rgb kPlate{230, 220, 180}, kStar{250, 210, 40}, kSky{110, 180, 240}, kHill{70, 150, 70};
constexpr Rgb kBall{220, 50, 50}, kBox{40, 180, 90}, kMoon{230, 230, 210}, kNightGround{10, 40, 20};
constexpr Rgb kWhite{255, 255, 255}, kNightSky{20, 24, 60};

// The ball at 30 % (opacity 76 of 255) over a background colour:
// d + floor((t - d) * 76 / 256) per channel.
constexpr Rgb FadedBallOver(Rgb d) {
  auto mix = [](int under, int over) {
    int diff = (over - under) * 76;
    return under + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256));
  };
  return {mix(d.r, kBall.r), mix(d.g, kBall.g), mix(d.b, kBall.b)};
}

// The scenes' waits for a click before the choice menu, in order, with the
// name of the frame each shows.
const char* const kWaitFrames[] = {"title",           "actions-start",   "actions-changed",
                                   "actions-moved",   "transition-day",  "transition-half",
                                   "transition-night", "masks"};

// The dialogue: its background, the text (white) and the line-wait icon
// (orange, tools/demogen) over the text window.
constexpr Rgb kDialogueBack{32, 48, 72};
struct Region {
  int x, y, w, h;
};
bool IsTextColour(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
// The small ruby glyphs are mostly anti-aliased edge: any light grey counts.
bool IsRubyColour(Rgb c) { return c.r > 100 && c.g > 100 && c.b > 100; }
bool IsIconColour(Rgb c) { return c.r > 220 && c.g > 120 && c.g < 200 && c.b < 80; }
int CountPixels(const CapturedFrame& f, Region region, bool (*match)(Rgb)) {
  int n = 0;
  for (int y = region.y; y < region.y + region.h; ++y)
    for (int x = region.x; x < region.x + region.w; ++x) n += match(At(f, x, y)) ? 1 : 0;
  return n;
}

// The backlog's page: shown, changed, and its scroll offset (0 the newest page).
std::string BacklogPage() {
  return std::to_string(BacklogShown()) + " " + std::to_string(BacklogChanged()) + " " +
         std::to_string(BacklogScrollOffset());
}

// The choice menu's buttons: plates of 240x72 at (232,440) and (552,440).
constexpr int kMoreX = 352, kDoneX = 672, kButtonY = 476;
constexpr Rgb kMorePlate{50, 70, 150}, kMoreOverPlate{240, 170, 40}, kDonePlate{140, 40, 50};

// A click on a button of a waiting select, one input at a time, so that the
// select sees the press and then the release over the button.
void ClickButton(std::vector<GameAction>& actions, int x, int y) {
  actions.push_back(test::MouseDown(x, y));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::MouseUp(x, y));
  actions.push_back(test::WaitForInput());
}

TEST(Demo, PlaysFromTitleToEndWithClicks) {
  std::vector<GameAction> actions;
  for (const char* name : kWaitFrames) {
    actions.push_back(test::WaitForInput());
    actions.push_back(test::Capture(name));
    actions.push_back(test::Click(512, 300));
  }
  // The menu: point at "more", choose it twice, then choose "done".
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("choice-menu"));
  actions.push_back(test::MoveMouse(kMoreX, kButtonY));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("choice-over"));
  ClickButton(actions, kMoreX, kButtonY);
  actions.push_back(test::Capture("choice-one"));
  ClickButton(actions, kMoreX, kButtonY);
  actions.push_back(test::Capture("choice-two"));
  actions.push_back(test::MoveMouse(kDoneX, kButtonY));
  actions.push_back(test::WaitForInput());
  ClickButton(actions, kDoneX, kButtonY);
  actions.push_back(test::Capture("choice-done"));
  // The dialogue: its first click wait, the rest after a click, and the
  // finale only after the second click ends the text (WaitText).
  actions.push_back(test::Click(512, 300));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("dialogue-wait"));
  actions.push_back(test::Click(512, 300));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("dialogue-rest"));
  actions.push_back(test::Click(512, 300));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("finale"));
  // The backlog over the finale: a wheel turn up opens it on its newest page,
  // a second turn scrolls one row back, the right button closes it.
  actions.push_back(test::TurnWheel(512, 300, 1));
  actions.push_back(test::ProbeUntil("backlog-open", "1 0 0", BacklogPage, 30000));
  actions.push_back(test::Probe("backlog-rows", [] {
    return std::to_string(BacklogRowCount()) + " " + std::to_string(BacklogPageRowCount());
  }));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("backlog"));
  actions.push_back(test::TurnWheel(512, 300, 1));
  actions.push_back(test::ProbeUntil("backlog-back", "1 0 -1", BacklogPage, 30000));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("backlog-back"));
  actions.push_back(test::RightClick(512, 300));
  // Closed once the backlog screen has ended and the game runs again (256).
  actions.push_back(test::ProbeUntil("backlog-closed", "0 256", [] {
    return std::to_string(BacklogShown()) + " " + std::to_string(Engine().state.load());
  }, 30000));
  actions.push_back(test::WaitForInput());
  actions.push_back(test::Capture("after-backlog"));
  actions.push_back(test::Click(512, 300));
  actions.push_back(test::SleepFor(300));
  actions.push_back(test::CloseWindow());
  GameRunResult r = test::RunGame(DemoFolder(), actions, {.timeLimitMs = 240000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();

  // Title: the JPEG background found as "DATA\title.JPG", the star faded in.
  const CapturedFrame* f = r.Frame("title");
  EXPECT_TRUE(Near(f, 512, 288, kPlate));
  EXPECT_TRUE(Near(f, 50, 20, {33, 30, 91}));
  EXPECT_TRUE(Near(f, 512, 120, kStar, 2));

  // Sprites from the compressed archive over the day background of the other.
  f = r.Frame("actions-start");
  EXPECT_TRUE(Near(f, 300, 50, kSky, 0));
  EXPECT_TRUE(Near(f, 164, 164, kBall, 0));
  EXPECT_TRUE(Near(f, 748, 348, kBox, 0));
  EXPECT_TRUE(Near(f, 512, 288, kStar, 0));
  EXPECT_TRUE(Near(f, 598, 260, kSky, 0));  // just beyond the star's right arm

  // Ball at 30 % (opacity 76 of 255) over the sky, star grown to 150 %
  // around its centre, box turned by 45 degrees around its centre.
  f = r.Frame("actions-changed");
  EXPECT_TRUE(Near(f, 164, 164, FadedBallOver(kSky), 3));
  EXPECT_TRUE(Near(f, 598, 260, kStar, 0));
  EXPECT_TRUE(Near(f, 748, 300, kBox, 0));
  EXPECT_TRUE(Near(f, 703, 303, kSky, 0));  // a corner of the box before it turned

  // The shake ends where it began. The Bezier move took the faded ball from
  // (100,100) to (860,380): its centre is now over the hill at (924,444) and
  // its old place shows the sky.
  f = r.Frame("actions-moved");
  EXPECT_TRUE(Near(f, 598, 260, kStar, 0));
  EXPECT_TRUE(Near(f, 512, 288, kStar, 0));
  EXPECT_TRUE(Near(f, 924, 444, FadedBallOver(kHill), 3));
  EXPECT_TRUE(Near(f, 924, 500, FadedBallOver(kHill), 3));
  EXPECT_TRUE(Near(f, 164, 164, kSky, 0));

  // A new scene: the sprites of the last one are gone.
  f = r.Frame("transition-day");
  EXPECT_TRUE(Near(f, 512, 288, kSky, 0));
  EXPECT_TRUE(Near(f, 748, 348, kSky, 0));
  EXPECT_TRUE(Near(f, 100, 500, kHill, 0));

  // Half way: the rule image rises from left to right (grey 255 * (0.8 x/1023
  // + 0.2 y/575)), so at level 500 of 1000 the left shows the night (grey 68
  // at (100,540), 46 at (100,300)) and the right still the day (grey 227 and
  // 206 there). Vagueness 64 only softens the band in the middle.
  f = r.Frame("transition-half");
  EXPECT_TRUE(Near(f, 100, 540, kNightGround, 2));
  EXPECT_TRUE(Near(f, 100, 300, kNightSky, 3));
  EXPECT_TRUE(Near(f, 900, 540, kHill, 0));
  EXPECT_TRUE(Near(f, 900, 300, kSky, 0));

  f = r.Frame("transition-night");
  EXPECT_TRUE(Near(f, 200, 120, kMoon, 0));
  EXPECT_TRUE(Near(f, 900, 540, kNightGround, 0));

  // The circle mask shows the night inside its disc (centre (512,288),
  // radius 200) and the day background outside it. At (512,470) the day has
  // its hill, so the night sky there comes only through the mask.
  f = r.Frame("masks");
  EXPECT_TRUE(Near(f, 512, 288, kNightSky, 2));
  EXPECT_TRUE(Near(f, 512, 470, kNightSky, 2));
  EXPECT_TRUE(Near(f, 100, 100, kSky, 0));
  EXPECT_TRUE(Near(f, 300, 288, kSky, 0));
  EXPECT_TRUE(Near(f, 512, 540, kHill, 0));
  // The window clips its panel and the ball that reaches past its right edge.
  EXPECT_TRUE(Near(f, 720, 60, kWhite, 0));
  EXPECT_TRUE(Near(f, 980, 220, kBall, 0));
  EXPECT_TRUE(Near(f, 1010, 220, kSky, 0));
  EXPECT_TRUE(Near(f, 980, 250, kSky, 0));

  // The menu over the night: both buttons in their usual look, no star yet.
  f = r.Frame("choice-menu");
  EXPECT_TRUE(Near(f, 270, kButtonY, kMorePlate, 0));
  EXPECT_TRUE(Near(f, kMoreX, kButtonY, kWhite, 0));  // the sign
  EXPECT_TRUE(Near(f, 590, kButtonY, kDonePlate, 0));
  EXPECT_TRUE(Near(f, 140, 330, kNightSky, 0));
  // A transparent corner of a plate shows the night ground below it.
  EXPECT_TRUE(Near(f, 233, 510, kNightGround, 0));

  // Pointed at, "more" takes its over look; "done" keeps its usual one.
  f = r.Frame("choice-over");
  EXPECT_TRUE(Near(f, 270, kButtonY, kMoreOverPlate, 0));
  EXPECT_TRUE(Near(f, 590, kButtonY, kDonePlate, 0));

  // Each choice of "more" adds a star, 180 pixels right of the last, and the
  // loop offers the menu again.
  f = r.Frame("choice-one");
  EXPECT_TRUE(Near(f, 140, 330, kStar, 0));
  EXPECT_TRUE(Near(f, 320, 330, kNightSky, 0));
  EXPECT_TRUE(Near(f, 590, kButtonY, kDonePlate, 0));
  f = r.Frame("choice-two");
  EXPECT_TRUE(Near(f, 140, 330, kStar, 0));
  EXPECT_TRUE(Near(f, 320, 330, kStar, 0));
  EXPECT_TRUE(Near(f, 500, 330, kNightSky, 0));

  // "done" left the loop with two stars, so the if lit the lamp green. The
  // pointer left "more" on its way, which took its usual look back.
  f = r.Frame("choice-done");
  EXPECT_TRUE(Near(f, 270, kButtonY, kMorePlate, 0));
  EXPECT_TRUE(Near(f, 978, 46, {0, 255, 0}, 0));
  EXPECT_TRUE(Near(f, 320, 330, kStar, 0));
  EXPECT_TRUE(Near(f, 500, 330, kNightSky, 0));

  // The dialogue over its text window (the plate at 32,400; the text at 64,424
  // in the 16-pixel default font, its first line below a 10-pixel ruby band).
  // The first segment is shown, the second not yet; the ruby stands over its
  // base and the wait icon right after the segment's last glyph.
  f = r.Frame("dialogue-wait");
  ASSERT_TRUE(f);
  const Region firstLine{64, 434, 112, 18}, secondLine{64, 452, 130, 18};
  const Region rubyOverBase{64, 424, 32, 10}, rubyOverRest{100, 424, 60, 10};
  EXPECT_GT(CountPixels(*f, firstLine, IsTextColour), 40);
  EXPECT_EQ(CountPixels(*f, secondLine, IsTextColour), 0);
  EXPECT_GT(CountPixels(*f, rubyOverBase, IsRubyColour), 8);
  EXPECT_EQ(CountPixels(*f, rubyOverRest, IsRubyColour), 0);
  const Region afterFirst{150, 432, 40, 20};
  EXPECT_GT(CountPixels(*f, afterFirst, IsIconColour), 10);
  f = r.Frame("dialogue-rest");
  ASSERT_TRUE(f);
  EXPECT_GT(CountPixels(*f, firstLine, IsTextColour), 40);
  EXPECT_GT(CountPixels(*f, secondLine, IsTextColour), 40);
  EXPECT_EQ(CountPixels(*f, afterFirst, IsIconColour), 0) << "the icon left the first wait";
  EXPECT_TRUE(Near(f, 20, 20, kDialogueBack, 0)) << "still the dialogue, not the finale";

  // Five marks from a while loop through a function, the badge an if chose.
  f = r.Frame("finale");
  EXPECT_TRUE(Near(f, 40, 40, {0, 255, 0}, 0));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Near(f, 120 + 180 * i, 520, {255, 208, 64}, 0)) << i;
  EXPECT_TRUE(Near(f, 210, 520, {16, 16, 24}, 0));
  EXPECT_TRUE(Near(f, 512, 200, kStar, 0));

  // The backlog: a heading per scene (SetBacklog in main.txt), then the
  // dialogue's two lines as the newest rows. Six rows a page, 40 pixels apart
  // from y 100, characters 19 pixels apart from x 120.
  EXPECT_EQ(r.probes.at("backlog-open"), "1 0 0");
  EXPECT_EQ(r.probes.at("backlog-rows"), "7 8")
      << "six headings with their line ends, the dialogue's first line ended by its line break, its second open";
  auto inRow = [](int row, int x0, int x1) { return Region{x0, 100 + 40 * row, x1 - x0, 24}; };
  auto cells = [](int n) { return 120 + 19 * n; };
  f = r.Frame("backlog");
  ASSERT_TRUE(f);
  for (int row = 0; row < 6; ++row) {
    EXPECT_GT(CountPixels(*f, inRow(row, 120, cells(4)), IsTextColour), 20) << row;
    EXPECT_EQ(CountPixels(*f, inRow(row, 0, 120), IsTextColour), 0) << row;
  }
  // "言葉が届く。" (six characters, the ruby not among them), then "次の行に続く。"
  // (seven) on the row of its own that its line break began.
  EXPECT_GT(CountPixels(*f, inRow(4, cells(5), cells(6)), IsTextColour), 0);
  EXPECT_EQ(CountPixels(*f, inRow(4, cells(6), 900), IsTextColour), 0);
  EXPECT_GT(CountPixels(*f, inRow(5, cells(6), cells(7)), IsTextColour), 0);
  EXPECT_EQ(CountPixels(*f, inRow(5, cells(7), 900), IsTextColour), 0);
  // One row back: the second heading (thirteen characters) on top, the
  // dialogue's first line (six) last.
  EXPECT_EQ(r.probes.at("backlog-back"), "1 0 -1");
  f = r.Frame("backlog-back");
  ASSERT_TRUE(f);
  EXPECT_GT(CountPixels(*f, inRow(0, cells(12), cells(13)), IsTextColour), 0);
  EXPECT_EQ(CountPixels(*f, inRow(0, cells(13), 900), IsTextColour), 0);
  EXPECT_GT(CountPixels(*f, inRow(5, cells(5), cells(6)), IsTextColour), 0);
  EXPECT_EQ(CountPixels(*f, inRow(5, cells(6), 900), IsTextColour), 0);
  // Closed, the finale as it was.
  EXPECT_EQ(r.probes.at("backlog-closed"), "0 256");
  const CapturedFrame* before = r.Frame("finale");
  f = r.Frame("after-backlog");
  ASSERT_TRUE(before && f);
  EXPECT_EQ(f->checksum, before->checksum) << "the finale's picture is back";
}

}  // namespace
}  // namespace orv
