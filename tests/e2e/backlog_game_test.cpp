// The backlog through the real program: a game writes its history with
// SetBacklog, a wheel turn up opens the backlog screen (its script draws a
// dark plate, the backlog page and a scrollbar bound to it), a second turn
// scrolls one row back, and the right button brings the game back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/scene_lock.h"
#include "core/settings.h"
#include "scene/backlog_node.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/sound_fixtures.h"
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

// The backlog's page: shown, changed, and its scroll offset. "1 0 0" once the
// newest page is drawn and settled.
std::string PageState() {
  return std::to_string(BacklogShown()) + " " + std::to_string(BacklogChanged()) + " " +
         std::to_string(BacklogScrollOffset());
}

// Whether the backlog is shown, and the engine state (256 once the backlog
// screen has ended; the close button does nothing before).
std::string ShownAndState() { return std::to_string(BacklogShown()) + " " + std::to_string(Engine().state.load()); }

bool TextColour(uint32_t p) { return (p & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p >> 16 & 0xFF) > 0xC0; }

// Text-colour pixels in the band of a page row (24 pixels from y 100), within
// columns [x0, x1).
int TextPixels(const test::CapturedFrame& f, int row, int x0, int x1) {
  int n = 0;
  for (int y = 100 + 24 * row; y < 124 + 24 * row; ++y)
    for (int x = x0; x < x1; ++x) n += TextColour(f.At(x, y));
  return n;
}

// The game folder around a main script: the settings, the backlog screen, the
// voice icon's three looks (red, green, blue) and the scrollbar's thumb.
void WriteGame(test::TempDir& game, const std::string& mainScript) {
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", mainScript);
  game.Write("backlog.txt", kBacklog);
  for (int look = 0; look < 3; ++look)
    game.Write("icon/voice" + std::to_string(look) + ".png",
               test::MakePng(16, 16, 6, 8, false, [look](int, int, int c) { return c == 3 || c == look ? 255u : 0u; }));
  game.Write("thumb.png", test::MakePng(16, 16, 6, 8, false, [](int, int, int c) { return c == 1 || c == 3 ? 255u : 0u; }));
}

// Every probe's last text, for a failure's message.
std::string ProbesRead(const test::GameRunResult& r) {
  std::string s;
  for (const auto& [name, text] : r.probes) s += "\n  " + name + ": " + text;
  return s;
}

TEST(BacklogGame, AWheelTurnOpensTheBacklogAnotherScrollsItAndTheRightButtonCloses) {
  test::TempDir game;
  WriteGame(game, kMain);

  const test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitForInput(), test::Capture("before"), test::TurnWheel(500, 300, 1),
       test::ProbeUntil("drawn", "1 0 0", PageState, 30000), test::WaitForInput(), test::Capture("backlog"),
       test::Probe("opened", [] { return std::to_string(BacklogShown()) + " " + std::to_string(BacklogRowCount()); }),
       test::TurnWheel(500, 300, 1), test::ProbeUntil("scrolled", "1 0 -1", PageState, 30000), test::WaitForInput(),
       test::Capture("scrolled"), test::RightClick(500, 300),
       test::ProbeUntil("closed", "0 256", ShownAndState, 30000), test::WaitForInput(), test::Capture("game"),
       test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << ProbesRead(r);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes.at("drawn"), "1 0 0");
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
  EXPECT_EQ(r.probes.at("scrolled"), "1 0 -1");
  const test::CapturedFrame* scrolled = r.Frame("scrolled");
  ASSERT_NE(scrolled, nullptr);
  EXPECT_GT(TextPixels(*scrolled, 0, 120 + 9 * 19, 120 + 10 * 19), 0);
  EXPECT_EQ(TextPixels(*scrolled, 0, 120 + 10 * 19, 1024), 0);

  EXPECT_EQ(r.probes.at("closed"), "0 256");
  const test::CapturedFrame* before = r.Frame("before");
  const test::CapturedFrame* after = r.Frame("game");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->checksum, before->checksum) << "the game's picture is back";
}

// A text's VOICE tag reaches the backlog as a voice entry before the text:
// its row shows the voice icon, which takes its hover and pressed looks under
// the pointer, and a release over it plays the voice file again on a VOICE
// channel.
constexpr char kVoicedMain[] =
    "// a voiced text, then waits\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000040);\r\n"
    "  CreateText(\"line\", 10, 100, 400, 800, 100, \"<VOICE NAME=v01, CLASS=hero, SRC=voice/v01>ABC\");\r\n"
    "  while (1) {\r\n"
    "    WaitKey();\r\n"
    "  }\r\n"
    "}\r\n";

std::string RowIcon() {
  SceneLockGuard lock;
  return std::to_string(BacklogRowHasVoice(0)) + " " + std::to_string(BacklogRowPointerState(0)) + " " +
         std::to_string(BacklogRowIconFrame(0));
}

std::string Replay() {
  SceneLockGuard lock;
  return PlayingBacklogReplay();
}

TEST(BacklogGame, ATextsVoiceShowsItsIconInTheBacklogAndAReleaseOverItReplaysTheVoice) {
  test::TempDir game;
  WriteGame(game, kVoicedMain);
  // Two seconds, so that the replay still plays when the probe looks.
  game.Write("voice/v01.wav", test::MakeWave(test::SampleBytes(test::PatternSamples(88200))));
  constexpr int kIconX = 90, kIconY = 108;  // inside the first row's icon (82, 100, 16 x 16)
  // The voice entry (16, 17, class, 17, the file that opened, 16), then the text.
  const std::string kHistory = "<16><17>hero<17>voice/v01.wav<16>ABC";
  const std::string hover = "1 " + std::to_string(kBacklogIconHover) + " 1";
  const std::string pressed = "1 " + std::to_string(kBacklogIconPressed) + " 2";
  const test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitForInput(), test::ProbeUntil("history", kHistory, [] {
         std::string s;
         for (uint16_t c : BacklogCells()) s += c < 32 ? "<" + std::to_string(c) + ">" : std::string(1, char(c));
         return s;
       }, 30000),
       test::MoveMouse(600, 300), test::TurnWheel(600, 300, 1), test::ProbeUntil("drawn", "1 0 0", PageState, 30000),
       test::WaitForInput(),
       test::Capture("backlog"), test::Probe("icon", RowIcon),
       test::MoveMouse(kIconX, kIconY), test::ProbeUntil("hover", hover, RowIcon, 30000), test::MouseDown(kIconX, kIconY),
       test::ProbeUntil("pressed", pressed, RowIcon, 30000), test::MouseUp(kIconX, kIconY),
       test::ProbeUntil("replay", "VOICE voice/v01.wav", Replay, 30000),
       test::RightClick(600, 300), test::ProbeUntil("closed", "0 256", ShownAndState, 30000),
       test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << ProbesRead(r);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes.at("history"), kHistory);
  EXPECT_EQ(r.probes.at("icon"), "1 0 0");
  const test::CapturedFrame* backlog = r.Frame("backlog");
  ASSERT_NE(backlog, nullptr);
  EXPECT_EQ(backlog->At(kIconX, kIconY) & 0xFFFFFF, 0xFF0000u) << "the icon's normal look";
  EXPECT_GT(TextPixels(*backlog, 0, 120, 120 + 3 * 19), 0) << "the text after the icon";
  EXPECT_EQ(r.probes.at("hover"), hover);
  EXPECT_EQ(r.probes.at("pressed"), pressed);
  EXPECT_EQ(r.probes.at("replay"), "VOICE voice/v01.wav");
}

// A choice waits under the pointer; the backlog screen opens over it and
// closes again without the mouse moving. The end of that screen's script
// puts the mouse back where it is, and the choice under it shows its pointed-
// at look again at once.
TEST(BacklogGame, TheEndOfTheBacklogScreenPutsTheMouseBackAndTheChoiceUnderItLightsAgain) {
  test::TempDir game;
  WriteGame(game,
            "// a choice under the pointer\r\n"
            "chapter main {\r\n"
            "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000040);\r\n"
            "  SetBacklog(\"abc\", \"NULL\");\r\n"
            "  CreateChoice(\"b\", -1, -1, -1, -1, -1, -1);\r\n"
            "  CreateColor(\"b/MouseUsual/plate\", 30, 400, 250, 200, 100, #FF0000);\r\n"
            "  CreateColor(\"b/MouseOver/plate\", 30, 400, 250, 200, 100, #00FF00);\r\n"
            "  Fade(\"b/MouseOver/plate\", 0, 0, \"\", \"\");\r\n"
            "  while (1) {\r\n"
            "    select {\r\n"
            "      case \"b\" {\r\n"
            "      }\r\n"
            "    }\r\n"
            "  }\r\n"
            "}\r\n");
  auto rgb = [](const test::CapturedFrame* f) { return f ? f->At(500, 300) & 0xFFFFFF : 0xDEADu; };
  const test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitForInput(), test::MoveMouse(500, 300), test::WaitForInput(), test::Capture("pointed"),
       test::TurnWheel(500, 300, 1), test::ProbeUntil("drawn", "1 0 0", PageState, 30000), test::WaitForInput(),
       test::RightClick(500, 300), test::ProbeUntil("closed", "0 256", ShownAndState, 30000), test::WaitForInput(),
       test::SleepFor(500), test::WaitForInput(), test::Capture("back"), test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << ProbesRead(r);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(rgb(r.Frame("pointed")), 0x00FF00u) << "pointed at";
  EXPECT_EQ(rgb(r.Frame("back")), 0x00FF00u) << "pointed at again once the backlog has closed";
}

// A text of several rows on the screen is as many rows in the backlog: the
// line break of a CreateText text, and of a LoadText text as well as the
// file's own line ends, reaches the history as a line end, once per break.
TEST(BacklogGame, TheLineBreaksOfATextReachTheBacklogAsLineEnds) {
  struct Row {
    const char* name;
    const char* show;  // statements that put the text on the screen
    const char* history;
    const char* rows;
  };
  const Row kRows[] = {
      {"CreateText", "  CreateText(\"line\", 10, 100, 300, 800, 200, \"ABC<BR>DE<br>FG\");\r\n", "ABC<10>DE<10>FG",
       "2"},
      {"LoadText",
       "  CreateName(\"msg\");\r\n"
       "  LoadText(\"main\", \"msg\", \"line\");\r\n"
       "  Request(\"msg/line\", \"Enter\");\r\n",
       "ABC<10>DE<10>FG<10>", "3"},  // the file's line end after the last row too
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    test::TempDir game;
    WriteGame(game, std::string("// a text of three rows, then waits\r\n"
                                "chapter main {\r\n"
                                "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000040);\r\n") +
                        row.show +
                        "  while (1) {\r\n"
                        "    WaitKey();\r\n"
                        "  }\r\n"
                        "<PRE msg>\r\n[line]\r\nABC<BR>DE\r\nFG\r\n</PRE>\r\n"
                        "}\r\n");
    const test::GameRunResult r = test::RunGame(
        game.path(),
        {test::WaitForInput(), test::ProbeUntil("history", row.history, [] {
           std::string s;
           for (uint16_t c : BacklogCells()) s += c < 32 ? "<" + std::to_string(c) + ">" : std::string(1, char(c));
           return s;
         }, 30000),
         test::Probe("rows", [] { return std::to_string(BacklogRowCount()); }), test::CloseWindow()},
        {.timeLimitMs = 60000});
    ASSERT_TRUE(r.actionsDone) << r.Describe() << ProbesRead(r);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.probes.at("history"), row.history);
    EXPECT_EQ(r.probes.at("rows"), row.rows);
  }
}

}  // namespace
}  // namespace orv
