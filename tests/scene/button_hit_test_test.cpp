// The per-pixel hit test of buttons and the state machine it drives.
#include <gtest/gtest.h>

#include <string>

#include "compositor/image.h"
#include "scene/button_test_fixture.h"
#include "scene/creation_cores.h"
#include "scene/edit_gates.h"
#include "scene/timed_actions.h"

namespace orv::test {
namespace {

// Which points of a 40x40 button at (100, 100) hit it, per image set-up.
struct HitCase {
  const char* what;
  int x, y;
  bool hit;
};

// The unscaled image covers 100 to 139 on both axes, and the zoom must not widen that: (150, 150)
// lies in the doubled picture but misses.
TEST_F(ButtonTest, HitTestIsPerPixelOnTheUnscaledImageAtItsPosition) {
  SceneNode* button = MakeButton("b", 100, 100);
  ASSERT_NE(button, nullptr);
  // The left quarter of the usual image is transparent.
  orv::Image* image = At("b/MouseUsual/img")->sprite->image;
  // Clears the alpha byte and keeps the colour in columns 0 to 9. On screen these are x 100 to
  // 109, so 105 misses and 110 is the first column that hits.
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 10; ++col) image->pixels[row * image->stride + col] &= 0x00FFFFFF;
  // Doubled in size around its centre: the picture now covers 80..159.
  ASSERT_EQ(StartZoomAction("", kFrameOwner, nullptr, "b/MouseUsual/img", 0, "2000", "2000", ""), 1);

  const HitCase cases[] = {
      {"opaque pixel", 120, 120, true},
      {"top-left opaque corner", 110, 100, true},
      {"last row and column", 139, 139, true},
      {"transparent pixel", 105, 120, false},
      {"one past the right edge", 140, 120, false},
      {"one past the bottom edge", 120, 140, false},
      {"left of the image", 99, 120, false},
      {"inside the zoomed picture only", 150, 150, false},
      {"above the zoomed picture only", 120, 85, false},
  };
  for (const HitCase& c : cases) EXPECT_EQ(Hits(button, c.x, c.y), c.hit) << c.what;
}

TEST_F(ButtonTest, OpaquePixelOutsideItsWindowIsNotAHit) {
  // A 30x30 window at (100, 100); the button's image is 40x40 at (100, 100)
  // and so reaches 10 pixels beyond the window's clip area.
  ASSERT_EQ(CreateWindowNode("", kFrameOwner, "", "w", 0, "100", "100", "30", "30", ""), 1);
  SceneNode* button = MakeButton("w/b", 100, 100);
  ASSERT_NE(button, nullptr);
  // The image must share the window's own clip area object; otherwise the checks below would only
  // measure the image's bounds.
  ASSERT_EQ(At("w/b/MouseUsual/img")->clipArea.get(), At("w")->clipArea.get());
  EXPECT_TRUE(Hits(button, 110, 110));
  // The clip's far edge is inclusive: 100 + 30 = 130 still hits, whereas the image's own far edge
  // is not, as x = 140 misses a 40 pixel image at 100. At 135 the point is inside the image but
  // past the clip.
  EXPECT_TRUE(Hits(button, 130, 130)) << "the clip box's edges belong to it";
  EXPECT_FALSE(Hits(button, 135, 110));
  EXPECT_FALSE(Hits(button, 110, 135));
}

TEST_F(ButtonTest, NothingIsHitWhileTheWindowIsNotInFront) {
  SceneNode* button = MakeButton("b", 100, 100);
  EXPECT_EQ(Test(button, 120, 120, false), 0);
  EXPECT_EQ(button->buttonFlags, kButtonOver);
  NoteGameWindowFocus(false);
  // Starts at -1 so that the 0 checked below proves the test wrote the result even though the
  // window has no focus.
  int hit = -1;
  EXPECT_EQ(Test(button, 120, 120, false, &hit), 0);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(button->buttonFlags, kButtonLeft) << "losing the focus counts as leaving";
  NoteGameWindowFocus(true);
  EXPECT_TRUE(Hits(button, 120, 120));
}

TEST_F(ButtonTest, EnterPressReleaseIsAClickWithTheCursorsAndHoverOnTheWay) {
  SceneNode* button = MakeButton("b", 100, 100);
  SceneNode* other = MakeButton("c", 300, 100);
  EXPECT_EQ(Test(button, 120, 120, false), 0);
  EXPECT_EQ(button->buttonFlags, kButtonOver);
  EXPECT_EQ(GetCurrentCursorId(), IDC_HAND);
  EXPECT_EQ(HoveredButton(), button);
  // The marks record which nodes took part in the hit test: the button, its MouseUsual holder and
  // that holder's image. NavigateButtons depends on them.
  EXPECT_EQ(button->groupMark, 1u);
  EXPECT_EQ(At("b/MouseUsual")->groupMark, 1u);
  EXPECT_EQ(At("b/MouseUsual/img")->groupMark, 1u);
  EXPECT_EQ(At("b/MouseOver/img")->groupMark, 0u) << "only the holder's images are hit images";

  // Another button tested meanwhile leaves the hovered one alone.
  EXPECT_EQ(Test(other, 120, 120, false), 0);
  EXPECT_EQ(HoveredButton(), button);
  EXPECT_EQ(other->buttonFlags, 0);

  EXPECT_EQ(Test(button, 121, 120, false), 0) << "staying over changes nothing";
  EXPECT_EQ(Test(button, 121, 120, true), 0);
  EXPECT_EQ(button->buttonFlags, kButtonPressed);
  // Only the release that completes a click returns 1; entering, staying and pressing return 0 and
  // show up in the flags alone.
  EXPECT_EQ(Test(button, 121, 120, false), 1);
  EXPECT_EQ(button->buttonFlags, kButtonClicked);
  // The click puts the arrow back although the pointer is still over the button and the button
  // stays hovered.
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
  EXPECT_EQ(HoveredButton(), button);
}

// Press and release sequences: the flags after each test and whether the
// release reported a click.
struct PressCase {
  const char* what;
  bool withClick;
  std::vector<std::tuple<int, bool>> steps;  // x, button down (y is 120)
  // Needs one entry per step, because the loop indexes it with the step number and a shorter list
  // would be read past its end.
  std::vector<int32_t> flags;
  int lastResult;
};

TEST_F(ButtonTest, PressSequences) {
  // A click needs a press that starts over the button and stays there. In the second case the
  // flags go to kButtonLeft at x = 200 and remain so on return while the mouse button is held; the
  // release then gives kButtonOver and result 0.
  const PressCase cases[] = {
      {"press, move off, release", true, {{120, false}, {120, true}, {200, true}, {200, false}},
       {kButtonOver, kButtonPressed, kButtonLeft, 0}, 0},
      {"press, off and back on, release", true, {{120, false}, {120, true}, {200, true}, {120, true}, {120, false}},
       {kButtonOver, kButtonPressed, kButtonLeft, kButtonLeft, kButtonOver}, 0},
      {"pressed outside, released over", true, {{200, true}, {120, true}, {120, false}},
       {0, 0, kButtonOver}, 0},
      {"no MouseClick node", false, {{120, false}, {120, true}, {120, false}},
       {kButtonOver, kButtonPressed, kButtonClicked}, 1},
  };
  int n = 0;
  for (const PressCase& c : cases) {
    SceneNode* button = MakeButton("b" + std::to_string(n++), 100, 100, c.withClick);
    // A case can end with its button still hovered, so the hover is cleared before the next one
    // starts. Earlier buttons stay at the same place but are not tested again.
    ClearHoveredButton();
    int result = -1;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      result = Test(button, std::get<0>(c.steps[i]), 120, std::get<1>(c.steps[i]));
      EXPECT_EQ(button->buttonFlags, c.flags[i]) << c.what << ", step " << i;
    }
    EXPECT_EQ(result, c.lastResult) << c.what;
  }
}

TEST_F(ButtonTest, NonClickableButtonKeepsTheArrow) {
  SceneNode* button = MakeButton("b", 100, 100);
  button->clickable = 0;
  // Starting from a third cursor shows that the test itself sets the arrow. The clickable field
  // changes the cursor here, while the over state is still reached.
  ChangeCursor(IDC_WAIT);
  Test(button, 120, 120, false);
  EXPECT_EQ(button->buttonFlags, kButtonOver);
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
}

TEST_F(ButtonTest, LeavingGivesTheArrowAndForgetsTheHover) {
  SceneNode* button = MakeButton("b", 100, 100);
  Test(button, 120, 120, false);
  ASSERT_EQ(GetCurrentCursorId(), IDC_HAND);
  Test(button, 10, 10, false);
  EXPECT_EQ(button->buttonFlags, kButtonLeft);
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
  EXPECT_EQ(HoveredButton(), nullptr);
  // kButtonLeft lasts for one test: a second test outside the button drops the flags to 0.
  Test(button, 10, 10, false);
  EXPECT_EQ(button->buttonFlags, 0);
}

TEST_F(ButtonTest, FreedHoveredButtonIsForgotten) {
  SceneNode* button = MakeButton("b", 100, 100);
  Test(button, 120, 120, false);
  ASSERT_EQ(HoveredButton(), button);
  // The hover is a plain pointer to the node, so deleting the node has to clear it or it would
  // dangle.
  ASSERT_EQ(DeleteNodesByPath(kFrameOwner, "b"), 1);
  EXPECT_EQ(HoveredButton(), nullptr);
}

TEST_F(ButtonTest, ResetHoverMakesOverButtonsLeave) {
  SceneNode* a = MakeButton("a", 100, 100);
  SceneNode* b = MakeButton("b", 300, 100);
  Test(a, 120, 120, false);
  // Button a goes from over to left without another hit test, while b, which was never over, keeps
  // its flags at 0.
  ResetButtonHover();
  EXPECT_EQ(a->buttonFlags, kButtonLeft);
  EXPECT_EQ(b->buttonFlags, 0);
  EXPECT_EQ(HoveredButton(), nullptr);
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
  ClearButtonGroupMarks();
  EXPECT_EQ(a->groupMark, 0u);
  EXPECT_EQ(At("a/MouseUsual/img")->groupMark, 0u);
}

TEST_F(ButtonTest, UpdateButtonsFindsTheButtonByPathAndRespectsTheGates) {
  MakeNameNode("menu");
  SceneNode* button = MakeButton("menu/b", 100, 100);
  ASSERT_NE(button, nullptr);
  // An empty path selects no button, so the flags stay 0 although the point lies on the image.
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "", 0), 0);
  EXPECT_EQ(button->buttonFlags, 0);
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "menu/b", 0), 0);
  EXPECT_EQ(button->buttonFlags, kButtonOver);
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "menu/b", 1), 0);
  EXPECT_TRUE(IsGateOpen(EditGate::Scan)) << "the scan gate is let go";

  // The button is pressed at this point, so a release would be a click. While the gate is held the
  // call returns 0 and leaves the pressed flag alone, so the click is still pending.
  HoldGate(EditGate::Replace);
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "menu/b", 0), 0);
  EXPECT_EQ(button->buttonFlags, kButtonPressed) << "no test while a node is replaced";
  ReleaseGate(EditGate::Replace);
  SetEngineState(512);
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "menu/b", 0), 0);
  EXPECT_EQ(button->buttonFlags, kButtonPressed);
  SetEngineState(256);
  // The same call now returns 1: the press outlived both the held gate and the refused engine
  // state.
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "menu/b", 0), 1);
  EXPECT_EQ(UpdateButtons(kFrameOwner, 120, 120, "menu/nothing", 0), 0);
}

}  // namespace
}  // namespace orv::test
