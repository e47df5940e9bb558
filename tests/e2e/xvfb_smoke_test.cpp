// The real program in a real X server: Xvfb (installed by the test command),
// the orvanth binary playing the assembled demo, the window's picture read back
// through X, a click that moves the demo on, and the window's close button.
#include "xvfb_fixture.h"

namespace orv {
namespace {

using test::Poll;
using test::WaitExit;
using XvfbSmokeTest = test::XvfbFixture;

TEST_F(XvfbSmokeTest, DemoShowsTitleAdvancesOnClickAndClosesWithCodeZero) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ASSERT_TRUE(Poll([&] { return (window_ = FindGameWindow()) != 0 || WaitExit(game_, 0) != -1; }, 60000))
      << test::ReadFileBytes(dir_.path() + "/game.err");
  ASSERT_NE(window_, 0u) << test::ReadFileBytes(dir_.path() + "/game.err");

  // The title: the pale plate of the JPEG background and the star above it.
  ASSERT_TRUE(Poll(
      [&] {
        if (Window w = FindGameWindow()) window_ = w;
        return Near(512, 288, {230, 220, 180}) && Near(512, 120, {250, 210, 40});
      },
      60000))
      << Describe(512, 288) << Describe(512, 120);
  EXPECT_TRUE(Near(50, 20, {33, 30, 91})) << Describe(50, 20);

  // A click moves on to the next scene: sky and sprites of the day.
  bool advanced = Poll(
      [&] {
        SendClick(512, 300);
        return Poll([&] { return Near(300, 50, {110, 180, 240}, 0); }, 1500);
      },
      60000);
  EXPECT_TRUE(advanced) << Describe(300, 50);
  EXPECT_TRUE(Near(748, 348, {40, 180, 90}, 0)) << Describe(748, 348);

  SendClose();
  int code = WaitExit(game_, 20000);
  EXPECT_EQ(code, 0) << test::ReadFileBytes(dir_.path() + "/game.err");
  if (code != -1) game_ = -1;
}

}  // namespace
}  // namespace orv
