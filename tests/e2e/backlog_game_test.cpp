// The backlog through the real program: a game writes its history with
// SetBacklog, a wheel turn up opens the backlog screen (its script draws a
// dark plate, the backlog page and a scrollbar bound to it), a second turn
// scrolls one row back, and the right button brings the game back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/settings.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"

namespace orv {
namespace {

std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "backlog", test::IniSection(kSectionBacklog)) + "script=backlog.txt\r\nicon_voice=icon\\voice%d.png#3\r\nword_in_row=10\r\n";
}

// Three rows: "abcdefghij", "klmnop" and, behind a voice entry, "ABC".
constexpr char kMain[] =
    "// writes the history, then waits\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000040);\r\n"
    "  SetBacklog(\"abcdefghijklmnop\", \"NULL\");\r\n"
    "  SetBacklog(\"ABC\", \"voice\\v01\", \"spk\");\r\n"
    "  while (1) {\r\n"
    "    WaitKey();\r\n"
    "  }\r\n"
    "}\r\n";

// Two rows a page, so that the history of three rows scrolls. The select
// hands the wheel to the scrollbar; the right button ends it.
constexpr char kBacklog[] =
    "// the backlog screen\r\n"
    "chapter main {\r\n"
    "  $SYSTEM_backlog_enable = 1;\r\n"
    "  $SYSTEM_backlog_row_max = 2;\r\n"
    "  CreateColor(\"plate\", 0, 0, 0, 1024, 576, #202020);\r\n"
    "  CreateBacklog(\"log\", 10);\r\n"
    "  CreateScrollbar(\"bar\", 20, 1000, 100, 1000, 400, 0, VERTICAL, \"thumb.png\");\r\n"
    "  SetScrollbar(\"bar\", \"log\");\r\n"
    "  while ($SYSTEM_backlog_enable != 0) {\r\n"
    "    select {\r\n"
    "      case \"bar\" {\r\n"
    "      }\r\n"
    "      if ($SYSTEM_backlog_enable == 0) {\r\n"
    "        break;\r\n"
    "      }\r\n"
    "    }\r\n"
    "  }\r\n"
    "}\r\n";

// Waits (inside the game) until the backlog is shown and its page drawn and
// settled, or up to 20 s.
test::GameAction WaitForSettledPage(const std::string& name) {
  return test::Probe(name, [] {
    for (int i = 0; i < 2000 && !(BacklogShown() && !BacklogChanged()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::to_string(BacklogShown()) + " " + std::to_string(BacklogChanged());
  });
}

bool TextColour(uint32_t p) { return (p & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p >> 16 & 0xFF) > 0xC0; }

// Text-colour pixels in the band of a page row (24 pixels from y 100), within
// columns [x0, x1).
int TextPixels(const test::CapturedFrame& f, int row, int x0, int x1) {
  int n = 0;
  for (int y = 100 + 24 * row; y < 124 + 24 * row; ++y)
    for (int x = x0; x < x1; ++x) n += TextColour(f.At(x, y));
  return n;
}

TEST(BacklogGame, AWheelTurnOpensTheBacklogAnotherScrollsItAndTheRightButtonCloses) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", kMain);
  game.Write("backlog.txt", kBacklog);
  for (int look = 0; look < 3; ++look)
    game.Write("icon/voice" + std::to_string(look) + ".png",
               test::MakePng(16, 16, 6, 8, false, [look](int, int, int c) { return c == 3 || c == look ? 255u : 0u; }));
  game.Write("thumb.png", test::MakePng(16, 16, 6, 8, false, [](int, int, int c) { return c == 1 || c == 3 ? 255u : 0u; }));

  const test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitForInput(), test::Capture("before"), test::TurnWheel(500, 300, 1), test::WaitForInput(),
       WaitForSettledPage("drawn"), test::WaitForInput(), test::Capture("backlog"),
       test::Probe("opened", [] { return std::to_string(BacklogShown()) + " " + std::to_string(BacklogRowCount()); }),
       test::TurnWheel(500, 300, 1), test::WaitForInput(), WaitForSettledPage("scrolled"), test::WaitForInput(),
       test::Capture("scrolled"),
       test::Probe("offset", [] { return std::to_string(BacklogScrollOffset()); }), test::RightClick(500, 300),
       test::WaitForInput(), test::SleepFor(300), test::WaitForInput(), test::Capture("game"),
       test::Probe("closed", [] { return std::to_string(BacklogShown()); }), test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes.at("drawn"), "1 0");
  EXPECT_EQ(r.probes.at("opened"), "1 3");

  // The newest page: "klmnop" and "ABC" with its voice icon, from x 120 and
  // never past the row of ten 19-pixel cells.
  const test::CapturedFrame* backlog = r.Frame("backlog");
  ASSERT_NE(backlog, nullptr);
  EXPECT_GT(TextPixels(*backlog, 0, 120, 120 + 6 * 19), 0);
  EXPECT_EQ(TextPixels(*backlog, 0, 120 + 6 * 19, 1024), 0) << "six characters in the first row";
  EXPECT_GT(TextPixels(*backlog, 1, 120, 120 + 3 * 19), 0);
  EXPECT_EQ(TextPixels(*backlog, 1, 120 + 3 * 19, 1024), 0);
  EXPECT_EQ(TextPixels(*backlog, 0, 0, 120) + TextPixels(*backlog, 1, 0, 120), 0);
  const uint32_t icon = backlog->At(90, 100 + 24 + 8);
  EXPECT_GT(icon >> 16 & 0xFF, 0xC0u) << "the normal look of the voice icon";
  EXPECT_EQ(backlog->At(600, 500) & 0xFFFFFF, 0x202020u) << "the dark plate";

  // One row back: "abcdefghij" fills the first row's ten cells.
  EXPECT_EQ(r.probes.at("offset"), "-1");
  const test::CapturedFrame* scrolled = r.Frame("scrolled");
  ASSERT_NE(scrolled, nullptr);
  EXPECT_GT(TextPixels(*scrolled, 0, 120 + 9 * 19, 120 + 10 * 19), 0);
  EXPECT_EQ(TextPixels(*scrolled, 0, 120 + 10 * 19, 1024), 0);

  EXPECT_EQ(r.probes.at("closed"), "0");
  const test::CapturedFrame* before = r.Frame("before");
  const test::CapturedFrame* after = r.Frame("game");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->checksum, before->checksum) << "the game's picture is back";
}

}  // namespace
}  // namespace orv
