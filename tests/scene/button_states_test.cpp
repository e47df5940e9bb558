// What a button shows in each state: the fades of its state images by the
// choice parameters, hiding and showing them, and the picture that results.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scene/button_test_fixture.h"
#include "scene/button_transitions.h"

namespace orv::test {
namespace {

// Drives a button through its states with the fixture's hit tests and reads the outcome in two
// ways: from slots and opacities of the image nodes, and from the pixel the frames produce.
// MakeButton places 40x40 images at (100, 100), so (120, 120) is the centre and (10, 10) lies
// outside.
class ButtonStatesTest : public ButtonTest {
protected:
  // The colour on the screen at the button's centre, each channel within 2.
  ::testing::AssertionResult Shows(uint32_t colour) {
    // RunFrames(0) still turns one frame, because its loop starts at 0 and includes the limit.
    // Without that turn the pixel would predate the latest state change.
    RunFrames(0);
    uint32_t p = Pixel(120, 120);
    // Shifts 0, 8 and 16 cover the three colour channels; the top byte is left out of the
    // comparison.
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 2)
        return ::testing::AssertionFailure() << std::hex << "pixel " << p << ", expected " << colour;
    }
    return ::testing::AssertionSuccess();
  }
  // The path must name an existing node, as the result of At is dereferenced at once.
  bool Fading(const std::string& path) { return At(path)->fadeSlot == kUpdateFade; }
  bool Hidden(const std::string& path) { return At(path)->drawSlot == kHiddenSlot; }
};

TEST_F(ButtonStatesTest, DefaultFadesOverPressClick) {
  SceneNode* b = MakeButton("b", 100, 100);
  ASSERT_TRUE(Shows(kUsualColour));

  Test(b, 120, 120, false);  // enter
  EXPECT_TRUE(Fading("b/MouseUsual/img")) << "usual images fade out over 150 ms";
  EXPECT_FALSE(Hidden("b/MouseOver/img"));
  EXPECT_EQ(Opacity("b/MouseOver/img"), 255) << "over images fade in over 0 ms";
  // 200 ms outlasts the 150 ms fade, so the usual image has reached 0 when its opacity is read.
  RunFrames(200);
  EXPECT_EQ(Opacity("b/MouseUsual/img"), 0);
  EXPECT_TRUE(Shows(kOverColour));

  Test(b, 120, 120, true);  // press
  EXPECT_TRUE(Hidden("b/MouseOver/img"));
  EXPECT_EQ(Opacity("b/MouseOver/img"), 0);
  EXPECT_FALSE(Hidden("b/MouseClick/img"));
  EXPECT_EQ(Opacity("b/MouseClick/img"), 255);
  EXPECT_TRUE(Shows(kClickColour));

  // The click is reported on the release, not on the press. The over image is unhidden here but
  // stays at opacity 0, so the click image still makes the picture.
  ASSERT_EQ(Test(b, 120, 120, false), 1);  // release: clicked
  EXPECT_EQ(Opacity("b/MouseUsual/img"), 0);
  EXPECT_FALSE(Hidden("b/MouseOver/img"));
  EXPECT_EQ(Opacity("b/MouseOver/img"), 0);
  EXPECT_TRUE(Shows(kClickColour));
}

TEST_F(ButtonStatesTest, LeaveFadesBackAndUsualHidesTheStateImages) {
  SceneNode* b = MakeButton("b", 100, 100, true, true);
  Test(b, 120, 120, false);
  RunFrames(200);
  ASSERT_TRUE(Shows(kOverColour));

  Test(b, 10, 10, false);  // leave
  EXPECT_TRUE(Fading("b/MouseUsual/img"));
  EXPECT_TRUE(Fading("b/MouseOver/img"));
  EXPECT_FALSE(Hidden("b/MouseLeave/img"));
  EXPECT_TRUE(Fading("b/MouseLeave/img")) << "leave images fade in over 150 ms from 0";
  // Once the fades end, the usual and leave images are both opaque; the leave image wins the pixel
  // because it has priority 3 against 1.
  RunFrames(200);
  EXPECT_EQ(Opacity("b/MouseUsual/img"), 255);
  EXPECT_EQ(Opacity("b/MouseOver/img"), 0);
  EXPECT_TRUE(Shows(kLeaveColour));

  // The pointer has not moved: it takes a second hit test outside the button, not the passing of
  // time, to go from the leave state to the usual one.
  Test(b, 10, 10, false);  // usual
  EXPECT_TRUE(Hidden("b/MouseOver/img"));
  EXPECT_TRUE(Hidden("b/MouseLeave/img"));
  EXPECT_TRUE(Hidden("b/MouseClick/img"));
  EXPECT_TRUE(Shows(kUsualColour));
}

TEST_F(ButtonStatesTest, ChoiceParametersSetTheFadeTimes) {
  SceneNode* b = MakeButton("b", 100, 100);
  // An entry of -1 keeps the default, so parameter 0 still gives 150 ms, while 0 is a real time
  // meaning at once.
  b->choiceParams = {-1, 0, 300, -1, -1, -1};
  EXPECT_EQ(ButtonFadeMs(*b, 0), 150);
  EXPECT_EQ(ButtonFadeMs(*b, 2), 300);
  Test(b, 120, 120, false);
  EXPECT_EQ(Opacity("b/MouseUsual/img"), 0) << "parameter 1 = 0: out at once";
  EXPECT_TRUE(Fading("b/MouseOver/img"));
  EXPECT_EQ(At("b/MouseOver/img")->actions[kFadeAction].durationMs, 300);
}

TEST_F(ButtonStatesTest, LeavingWhilePressedBringsTheUsualImagesBackAtOnce) {
  SceneNode* b = MakeButton("b", 100, 100);
  Test(b, 120, 120, false);
  Test(b, 120, 120, true);
  Test(b, 10, 10, true);
  EXPECT_EQ(b->buttonFlags, kButtonLeft);
  EXPECT_EQ(Opacity("b/MouseUsual/img"), 255);
  EXPECT_TRUE(Fading("b/MouseClick/img")) << "click images fade out over parameter 5";
}

TEST_F(ButtonStatesTest, HidingSparesErasedAndFadingImages) {
  SceneNode* b = MakeButton("b", 100, 100);
  SceneNode* over = At("b/MouseOver/img");
  ShowButtonImage(*over);
  EXPECT_EQ(over->drawSlot, kDrawImageSlot);
  // The slot is set by hand, with no fade started, to show that HideButtonImage decides by the
  // slot alone. It goes back to idle below so that the erased case is tested by itself.
  over->fadeSlot = kUpdateFade;
  HideButtonImage(*over);
  EXPECT_EQ(over->drawSlot, kDrawImageSlot);
  over->fadeSlot = kIdleSlot;
  over->drawSlot = kErasedSlot;
  HideButtonImage(*over);
  EXPECT_EQ(over->drawSlot, kErasedSlot);
  ShowButtonImage(*over);
  EXPECT_EQ(over->drawSlot, kErasedSlot) << "only a hidden image is shown again";
  over->drawSlot = kDrawImageSlot;
  HideButtonImage(*over);
  EXPECT_EQ(over->drawSlot, kHiddenSlot);
  (void)b;
}

}  // namespace
}  // namespace orv::test
