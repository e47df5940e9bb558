// MoveCursor and CursorPosition in a real X server: the script moves the
// pointer and reads it back, then reads where the player moved it; each
// answer shows as a green square (red when wrong).
#include "xvfb_fixture.h"

#include "support/game_ini.h"

namespace orv {
namespace {

using test::Poll;
using test::WaitExit;
using XvfbCursorTest = test::XvfbFixture;

constexpr char kCursorScript[] =
    "// the pointer\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  Draw();\r\n"
    "  MoveCursor(300, 200);\r\n"
    "  $n = 0;\r\n"
    "  while ($n < 500) {\r\n"
    "    CursorPosition($x, $y);\r\n"
    "    if ($x == 300 && $y == 200) { $n = 1000; }\r\n"
    "    else { Wait(20); $n = $n + 1; }\r\n"
    "  }\r\n"
    "  if ($x == 300 && $y == 200) { CreateColor(\"a\", 5, 0, 0, 64, 64, #00FF00); }\r\n"
    "  else { CreateColor(\"a\", 5, 0, 0, 64, 64, #FF0000); }\r\n"
    "  Draw();\r\n"
    "  while ($x != 700) {\r\n"
    "    Wait(20);\r\n"
    "    CursorPosition($x, $y);\r\n"
    "  }\r\n"
    "  if ($y == 100) { CreateColor(\"b\", 5, 64, 0, 64, 64, #00FF00); }\r\n"
    "  else { CreateColor(\"b\", 5, 64, 0, 64, 64, #FF0000); }\r\n"
    "  Draw();\r\n"
    "  while (1) { WaitKey(); }\r\n"
    "}\r\n";

TEST_F(XvfbCursorTest, MoveCursorWarpsThePointerAndCursorPositionReadsItBack) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", kCursorScript);
  ASSERT_NO_FATAL_FAILURE(StartGame(game.path()));
  ASSERT_TRUE(Poll([&] { return (window_ = FindGameWindow()) != 0 || WaitExit(game_, 0) != -1; }, 60000))
      << GameErrors();
  // The script's own move, read back by X and by the script.
  ASSERT_TRUE(Poll(
      [&] {
        if (Window w = FindGameWindow()) window_ = w;
        return !Near(32, 32, {0, 0, 0}, 0);
      },
      60000))
      << Describe(32, 32);
  EXPECT_TRUE(Near(32, 32, {0, 255, 0}, 0)) << Describe(32, 32);
  Window root, child;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  ASSERT_TRUE(XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask));
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  // The player's move.
  int left = 0, top = 0;
  FindWindowOfSize(1024, 576, &left, &top);
  MovePointer(left + 700, top + 100);
  EXPECT_TRUE(Poll([&] { return !Near(96, 32, {0, 0, 0}, 0); }, 30000)) << Describe(96, 32);
  EXPECT_TRUE(Near(96, 32, {0, 255, 0}, 0)) << Describe(96, 32);
  SendClose();
  const int code = WaitExit(game_, 20000);
  EXPECT_EQ(code, 0) << GameErrors();
  if (code != -1) game_ = -1;
}

}  // namespace
}  // namespace orv
