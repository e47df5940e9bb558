// Request verbs, set commands and a scrollbar played through the program's own
// start-up: an alias erased and entered again, an additive node, a composite,
// and a scrollbar moved by a verb and by the pointer through a select.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/slider.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;


constexpr char kScript[] =
    "// requests\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  CreateColor(\"red\", 10, 100, 100, 50, 50, #FF0000);\r\n"
    "  SetAlias(\"red\", \"lamp\");\r\n"
    "  CreateColor(\"grey\", 5, 200, 100, 50, 50, #202020);\r\n"
    "  CreateColor(\"add\", 10, 200, 100, 50, 50, #102030);\r\n"
    "  Request(\"add\", \"AddRender\");\r\n"
    "  CreateColor(\"canvas\", 10, 300, 100, 40, 40, #0000FF);\r\n"
    "  SetComposite(\"canvas\", 10, 10, \"sq.png\");\r\n"
    "  CreateScrollbar(\"bar\", 20, 100, 400, 500, 400, 0, HORIZONTAL, \"thumb.png\");\r\n"
    "  Request(\"@lamp\", \"Erase\");\r\n"
    "  WaitKey();\r\n"
    "  Request(\"@lamp\", \"Enter\");\r\n"
    "  Request(\"bar\", \"Next\");\r\n"
    "  WaitKey();\r\n"
    "  while (1) {\r\n"
    "    select {\r\n"
    "      case \"bar\" {\r\n"
    "        $moves = $moves + 1;\r\n"
    "      }\r\n"
    "    }\r\n"
    "  }\r\n"
    "}\r\n";

uint32_t Rgb(const test::CapturedFrame* f, int x, int y) { return f ? f->At(x, y) & 0xFFFFFF : 0xDEADu; }

TEST(RequestScene, VerbsSetCommandsAndAScrollbarInTheShownFrames) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kScript);
  game.Write("sq.png", test::MakePng(20, 20, 2, 8, false, [](int, int, int c) -> unsigned { return c == 1 ? 255 : 0; }));
  game.Write("thumb.png", test::MakePng(20, 20, 2, 8, false, [](int, int, int) -> unsigned { return 255; }));

  // What ScrollbarValue reads in the game: value / max, in thousandths.
  auto barValue = [](const char* name) {
    return test::Probe(name, [] { return std::to_string(int(GetScrollbarValue("bar") * 1000 + 0.5)); });
  };
  const std::vector<GameAction> actions = {
      test::WaitForInput(), test::Capture("erased"), test::Click(900, 50),
      test::WaitForInput(), test::Capture("entered"), test::Click(900, 50),
      // Over the thumb, press, drag with the button held, release.
      test::WaitForInput(), test::MoveMouse(130, 410), test::WaitForInput(),
      // While the drag lasts the select takes its case on every pass and does
      // not wait, so the steps of the drag are given time instead.
      test::MouseDown(130, 410), test::SleepFor(1000), test::MoveMouse(300, 410), test::SleepFor(1000),
      test::MouseUp(300, 410), test::WaitForInput(), test::Capture("dragged"), barValue("dragged"),
      // A press on the track right of the thumb pages until the thumb is under
      // the pointer; then the drag starts.
      test::MouseDown(450, 410), test::SleepFor(1000), test::MouseUp(450, 410), test::WaitForInput(),
      test::Capture("paged"), barValue("paged"), test::CloseWindow(),
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();

  const test::CapturedFrame* erased = r.Frame("erased");
  EXPECT_EQ(Rgb(erased, 125, 125), 0x000000u) << "the lamp is erased";
  EXPECT_EQ(Rgb(erased, 225, 125), 0x304050u) << "added to the grey below";
  EXPECT_EQ(Rgb(erased, 305, 105), 0x0000FFu);
  EXPECT_EQ(Rgb(erased, 315, 115), 0x00FF00u) << "the composite";
  EXPECT_EQ(Rgb(erased, 335, 135), 0x0000FFu);
  EXPECT_EQ(Rgb(erased, 110, 410), 0xFFFFFFu) << "the thumb at the start of its track";

  const test::CapturedFrame* entered = r.Frame("entered");
  EXPECT_EQ(Rgb(entered, 125, 125), 0xFF0000u) << "entered again";
  EXPECT_EQ(Rgb(entered, 110, 410), 0x000000u);
  EXPECT_EQ(Rgb(entered, 130, 410), 0xFFFFFFu) << "a page on";

  const test::CapturedFrame* dragged = r.Frame("dragged");
  EXPECT_EQ(Rgb(dragged, 135, 410), 0x000000u);
  EXPECT_EQ(Rgb(dragged, 301, 410), 0xFFFFFFu) << "dragged under the pointer";

  // The thumb's left edge follows the pointer: 300 - 10 - 100 of the 400-pixel track.
  EXPECT_EQ(r.probes["dragged"], "475") << "ScrollbarValue after the drag";
  EXPECT_GT(std::stoi("0" + r.probes["paged"]), std::stoi("0" + r.probes["dragged"])) << "and after the page";

  const test::CapturedFrame* paged = r.Frame("paged");
  EXPECT_EQ(Rgb(paged, 300, 410), 0x000000u);
  EXPECT_EQ(Rgb(paged, 451, 410), 0xFFFFFFu) << "paged up to the pointer (and maybe dragged under it)";
}

// A select whose case does some work and waits: the thumb dragged meanwhile
// follows the pointer, and dragging past either end gives the ends.
TEST(RequestScene, AScrollbarDraggedUnderASelectWhoseCaseWaitsFollowsThePointer) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt",
             "// a scrollbar under a select\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
             "  CreateScrollbar(\"bar\", 20, 100, 400, 500, 400, 500, HORIZONTAL, \"thumb.png\");\r\n"
             "  while (1) {\r\n"
             "    select {\r\n"
             "      case \"bar\" {\r\n"
             "        $v = ScrollbarValue(\"bar\");\r\n"
             "        Wait(100);\r\n"
             "      }\r\n"
             "    }\r\n"
             "  }\r\n"
             "}\r\n");
  game.Write("thumb.png", test::MakePng(20, 20, 2, 8, false, [](int, int, int) -> unsigned { return 255; }));
  auto barValue = [](const char* name) {
    return test::Probe(name, [] { return std::to_string(int(GetScrollbarValue("bar") * 400 + 0.5)); });
  };
  const std::vector<GameAction> actions = {
      test::WaitForInput(), barValue("start"), test::MoveMouse(310, 410), test::SleepFor(500),
      test::MouseDown(310, 410), test::SleepFor(500), test::MoveMouse(360, 410), test::SleepFor(500),
      test::MoveMouse(400, 410), test::SleepFor(500), test::MouseUp(400, 410), test::SleepFor(1000),
      barValue("dragged"), test::MouseDown(400, 410), test::SleepFor(500), test::MoveMouse(700, 410),
      test::SleepFor(500), test::MouseUp(700, 410), test::SleepFor(1000), barValue("right"),
      test::MouseDown(510, 410), test::SleepFor(500), test::MoveMouse(20, 410), test::SleepFor(500),
      test::MouseUp(20, 410), test::SleepFor(1000), barValue("left"), test::CloseWindow(),
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["start"], "200");
  // round(400 x (400 - 100) / (500 - 100 + 20)) = 286.
  EXPECT_EQ(r.probes["dragged"], "286");
  EXPECT_EQ(r.probes["right"], "400");
  EXPECT_EQ(r.probes["left"], "0");
}

}  // namespace
}  // namespace orv
