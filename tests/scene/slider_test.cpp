// Scrollbar nodes: the track, the seven operations, keys through the focus
// walk and the pointer through the button hit test.
#include "scene/slider.h"

#include <gtest/gtest.h>

#include "compositor/image_object.h"
#include "scene/button_test_fixture.h"
#include "scene/change_cores.h"
#include "scene/request_verbs.h"

namespace orv::test {
namespace {

class SliderTest : public ButtonTest {
 protected:
  // A 12x12 thumb on a track from (x1, y1) to (x2, y2).
  SceneNode* Bar(const char* path, int x1, int y1, int x2, int y2, int perMille = 0, const char* kind = "HORIZONTAL") {
    ImageObject* thumb = CreateImageObject(12, 12, 0xFFFFFF, 255);
    if (!CreateScrollbarNode(kFrameOwner, "", "", path, 0, x1, y1, x2, y2, perMille, kind, thumb)) {
      // A refused creation leaves the thumb with the caller, so it is freed here; on success the
      // node owns it.
      FreeImageObject(&thumb);
      return nullptr;
    }
    return At(path);
  }
  // Runs one operation from the slider's own table, past the focus walk and the hit test. The
  // result is 1 if the thumb moved and 0 if not.
  int Step(SceneNode* bar, SliderOp op) {
    SceneLockGuard lock;
    return bar->slider->steps[op](*bar->slider);
  }
};

TEST_F(SliderTest, TrackHoldsBothEndPoints) {
  struct Case {
    int x1, y1, x2, y2;
    uint32_t max;
    int lastX, lastY;
  } cases[] = {
      {100, 500, 500, 500, 400, 500, 500},
      {500, 500, 100, 500, 400, 100, 500},  // right to left
      {0, 10, 0, 110, 100, 0, 110},
      {0, 0, 4, 2, 4, 4, 2},
      {7, 7, 7, 7, 0, 7, 7},                   // one point
      {0, 0, 20000, 0, 15999, 15999, 0},       // cut at 16000 points
  };
  // The longer axis sets the number of points: (0, 0) to (4, 2) has max 4 and five points. The cut
  // track keeps 16000 points, so its last value is 15999 and it ends short of the end point asked
  // for.
  for (const Case& c : cases) {
    SliderRecord s;
    BuildSliderTrack(s, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(s.max, c.max) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    // Stops before front() and back(), which must not be called on an empty track.
    ASSERT_EQ(s.track.size(), c.max + 1);
    EXPECT_EQ(s.track.front().x, c.x1);
    EXPECT_EQ(s.track.back().x, c.lastX);
    EXPECT_EQ(s.track.back().y, c.lastY);
    EXPECT_EQ(SliderFraction(s), 0.0);
  }
}

TEST_F(SliderTest, StartPositionKindAndValue) {
  SceneNode* bar = Bar("bar", 100, 500, 500, 500, 500);
  ASSERT_NE(bar, nullptr);
  // 500 per mille of 400 is 200, and the thumb stands at 100 + 200 = 300. Shares above 1000 or
  // below 0 are held to the ends of the track.
  EXPECT_EQ(bar->slider->value, 200u);
  EXPECT_EQ(bar->sprite->x, 300);
  EXPECT_EQ(bar->x, 300);
  EXPECT_EQ(bar->drawSlot, kDrawImageSlot);
  EXPECT_EQ(Bar("end", 100, 500, 500, 500, 1000)->slider->value, 400u);
  EXPECT_EQ(Bar("over", 100, 500, 500, 500, 5000)->slider->value, 400u);
  EXPECT_EQ(Bar("under", 100, 500, 500, 500, -50)->slider->value, 0u);
  SceneNode* dot = Bar("dot", 40, 40, 40, 40, 500);
  EXPECT_EQ(dot->slider->max, 0u);
  EXPECT_EQ(GetScrollbarValue("dot"), 0.0) << "a track of one point reads 0";
  EXPECT_EQ(GetScrollbarValue("end"), 1.0);
  // The match is case-sensitive and needs HORIZON at the least; the other words tried here give a
  // vertical slider.
  EXPECT_EQ(SliderKindOf("HORIZONTAL"), kSliderHorizontal);
  EXPECT_EQ(SliderKindOf("HORIZON"), kSliderHorizontal);
  EXPECT_EQ(SliderKindOf("HORIZ"), kSliderVertical);
  EXPECT_EQ(SliderKindOf("horizontal"), kSliderVertical);
  EXPECT_EQ(SliderKindOf("VERTICAL"), kSliderVertical);
  // One thumb serves both refused calls because neither takes it over; the test still has to free
  // it.
  ImageObject* thumb = CreateImageObject(10, 10, 0, 255);
  EXPECT_EQ(CreateScrollbarNode(kFrameOwner, "", "", "", 0, 0, 0, 9, 0, 0, "H", thumb), 0);
  EXPECT_EQ(CreateScrollbarNode(kFrameOwner, "", "", "a/b", 0, 0, 0, 9, 0, 0, "H", thumb), 0);
  EXPECT_EQ(CreateScrollbarNode(kFrameOwner, "", "", "x", 0, 0, 0, 9, 0, 0, "H", nullptr), 0);
  FreeImageObject(&thumb);
}

TEST_F(SliderTest, OperationsReportWhetherTheThumbMoved) {
  SceneNode* bar = Bar("bar", 100, 500, 500, 500);
  SliderRecord& s = *bar->slider;
  EXPECT_EQ(Step(bar, kSliderIncrement), 0) << "inactive";
  s.active = 1;
  s.speed = 10;
  // From 395 a step of 10 would reach 405 and is held at 400. The thumb still moved, so the result
  // is 1; the next step finds it at the end and gives 0.
  s.value = 395;
  EXPECT_EQ(Step(bar, kSliderIncrement), 1);
  EXPECT_EQ(s.value, 400u);
  EXPECT_EQ(s.thumb->x, 500);
  EXPECT_EQ(Step(bar, kSliderIncrement), 0);
  // A page is 5 % of the track, here 20 points, whatever the speed.
  EXPECT_EQ(Step(bar, kSliderPrevPage), 1);
  EXPECT_EQ(s.value, 380u);
  EXPECT_EQ(Step(bar, kSliderNextPage), 1);
  EXPECT_EQ(Step(bar, kSliderNextPage), 0);
  EXPECT_EQ(Step(bar, kSliderToStart), 1);
  EXPECT_EQ(s.value, 0u);
  EXPECT_EQ(Step(bar, kSliderToStart), 0);
  EXPECT_EQ(Step(bar, kSliderDecrement), 0);
  EXPECT_EQ(Step(bar, kSliderToEnd), 1);
  EXPECT_EQ(GetScrollbarValue("bar"), 1.0);
  // A short track still pages.
  SceneNode* shortBar = Bar("short", 0, 0, 5, 0);
  shortBar->slider->active = 1;
  // 5 % of 5 points is less than one, so a page moves by at least 1.
  EXPECT_EQ(Step(shortBar, kSliderNextPage), 1);
  EXPECT_EQ(shortBar->slider->value, 1u);
}

TEST_F(SliderTest, KeysStepAnActiveSliderThroughTheFocusWalk) {
  SceneNode* bar = Bar("bar", 100, 100, 100, 500, 0, "VERTICAL");
  Test(bar, 0, 0, false);  // marks it as a button of the group
  bar->slider->active = 1;
  LetFramesRun();
  struct Case {
    int code;
    uint32_t value;
  } cases[] = {{kNavDown, 1},   {kNavWheelDown, 2}, {kNavUp, 1},    {kNavPageDown, 21}, {kNavPageUp, 1},
               {kNavEnd, 400},  {kNavHome, 0},      {kNavRight, 0}, {kNavLeft, 0}};
  // The values build on each other: a page down from 1 gives 21 and the page up returns to 1.
  // Right and left leave a vertical slider alone, yet the walk still reports 1.
  for (const Case& c : cases) {
    EXPECT_EQ(NavigateButtons(c.code), 1);
    EXPECT_EQ(bar->slider->value, c.value) << c.code;
    EXPECT_EQ(bar->y, 100 + int32_t(c.value)) << c.code;
  }
  // Inactive: pages do nothing; an arrow steps only with the pointer over it.
  bar->slider->active = 0;
  SetGameCursorPos(0, 0);
  NavigateButtons(kNavPageDown);
  NavigateButtons(kNavDown);
  EXPECT_EQ(bar->slider->value, 0u);
  // The thumb is back at (100, 100) and 12 pixels wide and high, so this point lies on it.
  SetGameCursorPos(105, 105);
  NavigateButtons(kNavDown);
  EXPECT_EQ(bar->slider->value, 1u);
  EXPECT_EQ(bar->slider->active, 0) << "active only for the step";
}

TEST_F(SliderTest, PointerDragsAndPagesToThePointerThenDrags) {
  SceneNode* bar = Bar("bar", 100, 500, 500, 500);
  SliderRecord& s = *bar->slider;
  // Hover, then a press on the thumb drags it.
  EXPECT_EQ(Test(bar, 105, 505, false), 0);
  EXPECT_EQ(s.hover, kSliderHover);
  EXPECT_EQ(HoveredButton(), bar);
  EXPECT_EQ(Test(bar, 105, 505, true), 1);
  EXPECT_EQ(s.dragging, 1);
  // The pointer's span is the 400 points plus the thumb's 12 pixels, and 5 pixels in gives 4.85,
  // rounded to 5.
  EXPECT_EQ(s.value, 5u);  // round(400 * 5 / 412)
  EXPECT_EQ(Test(bar, 600, 505, true), 1) << "dragging past the right end";
  EXPECT_EQ(s.value, 400u);
  EXPECT_EQ(bar->x, 500);
  EXPECT_DOUBLE_EQ(GetScrollbarValue("bar"), 1.0);
  EXPECT_EQ(Test(bar, 20, 900, true), 1) << "a drag goes on off the track";
  EXPECT_EQ(s.value, 0u);
  // Letting go ends the drag, and as the pointer is far from the slider the hover goes with it.
  EXPECT_EQ(Test(bar, 20, 900, false), 0);
  EXPECT_EQ(s.dragging, 0);
  EXPECT_EQ(s.hover, 0);
  EXPECT_EQ(HoveredButton(), nullptr);

  // A press on the track right of the thumb pages 5 % per test until the
  // thumb reaches the pointer; then the drag starts.
  int pages = 0;
  while (Test(bar, 300, 505, true) == 1 && pages < 50) ++pages;
  EXPECT_EQ(pages, 9);
  EXPECT_EQ(s.value, 200u);
  EXPECT_EQ(s.dragging, 1);
  EXPECT_EQ(s.active, 0) << "active only while paging";
  EXPECT_EQ(Test(bar, 350, 505, true), 1);
  // The value follows from the pointer's place alone: 250 pixels in gives 242.7, so 243, and not
  // the 200 from before plus the 50 pixels moved.
  EXPECT_EQ(s.value, 243u);  // round(400 * 250 / 412)
  EXPECT_DOUBLE_EQ(GetScrollbarValue("bar"), 243.0 / 400.0);
  Test(bar, 350, 505, false);
  // A press beside the track (outside the thumb's rows) does nothing.
  EXPECT_EQ(Test(bar, 450, 520, true), 0);
  EXPECT_EQ(s.value, 243u);
  Test(bar, 450, 520, false);
  // A press left of the thumb pages back.
  EXPECT_EQ(Test(bar, 101, 505, true), 1);
  // One page back from 243 is 223.
  EXPECT_EQ(s.value, 223u);
}

TEST_F(SliderTest, SetImageMovesTheSliderToTheNewThumb) {
  SceneNode* bar = Bar("bar", 100, 500, 500, 500, 500);
  Image* image = CreateBlankImage(12, 12, 0xFF0000, 255);
  ASSERT_EQ(SetNodesImage("bar", kFrameOwner, image), 1);
  // The slider keeps its own pointer to the thumb. Were it not moved to the new sprite, the step
  // below would shift the old one and leave the visible thumb at 300.
  EXPECT_EQ(bar->slider->thumb, bar->sprite);
  EXPECT_EQ(bar->sprite->image, image);
  EXPECT_EQ(bar->sprite->x, 300);
  bar->slider->active = 1;
  EXPECT_EQ(Step(bar, kSliderIncrement), 1);
  EXPECT_EQ(bar->sprite->x, 301);
}

}  // namespace
}  // namespace orv::test
