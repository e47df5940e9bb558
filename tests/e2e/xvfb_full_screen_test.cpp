// Full screen of the real program in a real X server: a script switches the
// presentation modes while the test reads the screen back through X and
// clicks it. The pixels show the modes' own arithmetic: nearest stretching
// puts the edge of a half-red, half-blue picture between screen columns 960
// and 961 of a 1920x1080 screen, bilinear stretching turns full red into 253,
// the 4:3 layout leaves black bands, and a 1280x1024 screen shows the picture
// on rows 152 to 871.
#include "xvfb_fixture.h"

#include "core/settings.h"
#include "support/game_ini.h"
#include "support/image_fixtures.h"

namespace orv {
namespace {

using test::Poll;
using test::Rgb;
using test::WaitExit;
using XvfbFullScreenTest = test::XvfbFixture;

std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "fs");
}

constexpr char kModesScript[] =
    "// full-screen modes\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"l\", 0, 0, 0, 512, 576, #FF0000);\r\n"
    "  CreateColor(\"r\", 0, 512, 0, 512, 576, #0000FF);\r\n"
    "  CreateChoice(\"btn\", -1, -1, -1, -1, -1, -1);\r\n"
    "  CreateTexture(\"btn/MouseUsual/plate\", 30, 500, 276, \"btn.png\");\r\n"
    "  Draw();\r\n"
    "  $SYSTEM_video_aspect_fixed = 2;\r\n"
    "  $SYSTEM_window_full = 1;\r\n"
    "  select {\r\n"
    "    case \"btn\" {\r\n"
    "      $chosen = 1;\r\n"
    "    }\r\n"
    "  }\r\n"
    "  $SYSTEM_video_aspect_fixed = 3;\r\n"
    "  WaitKey();\r\n"
    "  $SYSTEM_video_aspect_fixed = 0;\r\n"
    "  WaitKey();\r\n"
    "  $SYSTEM_window_full = 0;\r\n"
    "  while (#SYSTEM_window_full == 1) {\r\n"
    "    Wait(20);\r\n"
    "  }\r\n"
    "  CreateColor(\"left\", 50, 0, 0, 1024, 576, #00FF00);\r\n"
    "  while (1) {\r\n"
    "    WaitKey();\r\n"
    "  }\r\n"
    "}\r\n";

TEST_F(XvfbFullScreenTest, ModesOnA1920x1080Screen) {
  dir_.Write("game/system/System.ini", SystemIni());
  dir_.Write("game/main.txt", kModesScript);
  dir_.Write("game/btn.png", test::MakePng(24, 24, 2, 8, false, [](int, int, int c) { return c == 1 ? 255u : 0u; }));
  ASSERT_NO_FATAL_FAILURE(StartServer("1920x1080x24"));
  ASSERT_NO_FATAL_FAILURE(StartGame(dir_.path() + "/game"));
  const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};

  // Mode 2, nearest: screen column 960 shows frame column 511, 961 shows 512.
  ASSERT_TRUE(Poll([&] { return ScreenNear(960, 100, red) && ScreenNear(961, 100, blue); }, 60000))
      << DescribeScreen(960, 100) << DescribeScreen(961, 100);
  ASSERT_NE(window_ = FindWindowOfSize(1920, 1080), 0u) << GameErrors();

  // The screen's centre is the game's (512, 288): the button there is chosen,
  // and the script goes on to mode 3, bilinear, where full red weighed twice
  // comes out as 253. (A message box would wait for a real player here.)
  bool chosen = Poll(
      [&] {
        // A select looks at its buttons once per input: one input at a time.
        for (int step = 0; step < 3; ++step) {
          if (step == 0)
            MovePointer(960, 540);
          else
            SendButton(960, 540, step == 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        return Poll([&] { return ScreenNear(0, 0, {253, 0, 0}); }, 2000);
      },
      30000);
  ASSERT_TRUE(chosen) << DescribeScreen(0, 0);

  // Mode 0, the 4:3 layout: black at the sides and above the picture.
  bool fourThree = Poll(
      [&] {
        SendClick(100, 100);
        return Poll([&] { return ScreenNear(100, 540, black) && ScreenNear(960, 100, black); }, 2000);
      },
      30000);
  ASSERT_TRUE(fourThree) << DescribeScreen(100, 540) << DescribeScreen(960, 100);
  EXPECT_TRUE(ScreenNear(300, 540, red, 2)) << DescribeScreen(300, 540);

  // Back to the 1024x576 window; the script saw "#SYSTEM_window_full" turn 0
  // and covered the picture green.
  bool left = Poll(
      [&] {
        SendClick(100, 100);
        return Poll([&] { return FindGameWindow() != 0; }, 2000);
      },
      30000);
  ASSERT_TRUE(left) << GameErrors();
  window_ = FindGameWindow();
  ASSERT_TRUE(Poll([&] { return Near(512, 288, {0, 255, 0}, 0); }, 20000)) << Describe(512, 288);
  SendClose();
  int code = WaitExit(game_, 20000);
  EXPECT_EQ(code, 0) << GameErrors();
  if (code != -1) game_ = -1;
}

TEST_F(XvfbFullScreenTest, PictureRowsOnA1280x1024Screen) {
  dir_.Write("game/system/System.ini", SystemIni());
  dir_.Write("game/main.txt",
             "// rows\r\nchapter main {\r\n  CreateColor(\"g\", 0, 0, 0, 1024, 576, #00FF00);\r\n  Draw();\r\n"
             "  $SYSTEM_video_aspect_fixed = 2;\r\n  $SYSTEM_window_full = 1;\r\n  while (1) {\r\n    WaitKey();\r\n"
             "  }\r\n}\r\n");
  ASSERT_NO_FATAL_FAILURE(StartServer("1280x1024x24"));
  ASSERT_NO_FATAL_FAILURE(StartGame(dir_.path() + "/game"));
  const Rgb green{0, 255, 0}, black{0, 0, 0};
  ASSERT_TRUE(Poll([&] { return ScreenNear(640, 152, green) && ScreenNear(640, 871, green); }, 60000))
      << DescribeScreen(640, 152) << DescribeScreen(640, 871);
  EXPECT_TRUE(ScreenNear(640, 151, black)) << DescribeScreen(640, 151);
  EXPECT_TRUE(ScreenNear(640, 872, black)) << DescribeScreen(640, 872);
  EXPECT_TRUE(ScreenNear(0, 500, green) && ScreenNear(1279, 500, green)) << DescribeScreen(1279, 500);
}

}  // namespace
}  // namespace orv
