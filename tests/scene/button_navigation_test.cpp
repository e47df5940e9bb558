// Keyboard and wheel focus moves between buttons.
#include <gtest/gtest.h>

#include "scene/button_test_fixture.h"
#include "scene/scene_engine.h"

namespace orv::test {
namespace {

// Links two buttons vertically and checks that a focus move only warps the pointer to the centre
// of a button's image. The hover follows later, when the tests run Test on both buttons at the new
// position. A move therefore depends on earlier hit tests, which set the marks and the hover, and
// on frames being allowed to run.
class ButtonNavigationTest : public ButtonTest {
protected:
  void SetUp() override {
    ButtonTest::SetUp();
    a_ = MakeButton("a", 100, 100);
    b_ = MakeButton("b", 100, 200);
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
    // The links join the MouseUsual images, not the buttons. Only a to b and back exist, so up or
    // left from a finds no neighbour.
    At("a/MouseUsual/img")->focusDown = At("b/MouseUsual/img");
    At("b/MouseUsual/img")->focusUp = At("a/MouseUsual/img");
    ClearButtonGroupMarks();
    LetFramesRun();
  }
  void PointerAt(int x, int y) { SetGameCursorPos(x, y); }
  std::pair<int, int> Pointer() {
    int x = 0, y = 0;
    GetGameCursorPos(x, y);
    return {x, y};
  }

  SceneNode* a_ = nullptr;
  SceneNode* b_ = nullptr;
};

TEST_F(ButtonNavigationTest, DownWarpsToTheFocusedButtonWhichTheNextTestHovers) {
  PointerAt(110, 110);
  Test(a_, 110, 110, false);
  Test(b_, 110, 110, false);
  ASSERT_EQ(HoveredButton(), a_);
  EXPECT_EQ(NavigateButtons(kNavDown), 1);
  // The image is 40 x 40 at (100, 200), so its centre is (100 + 20, 200 + 20).
  EXPECT_EQ(Pointer(), std::make_pair(120, 220)) << "the centre of b's image";
  auto [x, y] = Pointer();
  Test(a_, x, y, false);
  Test(b_, x, y, false);
  EXPECT_EQ(HoveredButton(), b_);
  EXPECT_EQ(a_->buttonFlags, kButtonLeft);
  EXPECT_EQ(b_->buttonFlags, kButtonOver);

  EXPECT_EQ(NavigateButtons(kNavWheelUp), 1);
  EXPECT_EQ(Pointer(), std::make_pair(120, 120)) << "the wheel moves like the arrow keys";
}

TEST_F(ButtonNavigationTest, DownBringsAStrayPointerBackToTheHoveredButton) {
  Test(a_, 110, 110, false);
  Test(b_, 110, 110, false);
  PointerAt(500, 500);
  // Button a is still hovered although the pointer is elsewhere, so this move goes to a's centre
  // and not on to b.
  NavigateButtons(kNavDown);
  EXPECT_EQ(Pointer(), std::make_pair(120, 120));
  // Up from there: a has no upper neighbour, the pointer stays.
  NavigateButtons(kNavUp);
  EXPECT_EQ(Pointer(), std::make_pair(120, 120));
}

TEST_F(ButtonNavigationTest, OnlyMarkedButtonsMoveAndOnlyWhileFramesRun) {
  PointerAt(110, 110);
  NavigateButtons(kNavDown);
  EXPECT_EQ(Pointer(), std::make_pair(110, 110)) << "no button took part in a hit test yet";
  Test(a_, 110, 110, false);
  HoldFrames();
  EXPECT_EQ(NavigateButtons(kNavDown), 0);
  EXPECT_EQ(Pointer(), std::make_pair(110, 110));
  LetFramesRun();
  NavigateButtons(kNavLeft);
  EXPECT_EQ(Pointer(), std::make_pair(110, 110)) << "no left neighbour";
  NavigateButtons(kNavDown);
  EXPECT_EQ(Pointer(), std::make_pair(120, 220));
}

}  // namespace
}  // namespace orv::test
