/*
 * Moves scene nodes along straight lines, Bezier paths and as cameras, and checks node position,
 * screen geometry and drawn pixels. A move without duration takes effect inside StartAction. A
 * timed one fills the node's move slot and point list, waits until the node has been shown, and
 * then advances with each drawn turn until the slot is idle again. The tests therefore start the
 * action first, call Resume, and step the frames under a limit so that a stuck move fails instead
 * of hanging. Camera tests look at the children, whose screen corners shift against the camera.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "frame_fixture.h"
#include "scene/action_common.h"
#include "scene/action_state.h"
#include "scene/camera_record.h"
#include "scene/creation_cores.h"
#include "scene/move_action.h"
#include "scene/node_path.h"
#include "scene/node_request.h"

namespace orv::test {
namespace {

class MoveTest : public FrameTest {
 protected:
  static void Show() {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  // Reads the first corner of the computed geometry instead of node->x, so a move that changes the
  // node without updating its geometry is noticed.
  static int ScreenLeft(SceneNode* node) { return node->sprite->geometry->screenX[0]; }
};

TEST_F(MoveTest, WithoutDurationTheNodeIsPlacedAtOnce) {
  SceneNode* n = MakeImageNode("a", 10, 20, 40, 40, 0xFF0000);
  ASSERT_NE(n, nullptr);
  StartAction(n, BeginMove, 0, "300", "200");
  EXPECT_EQ(n->x, 300);
  EXPECT_EQ(n->y, 200);
  EXPECT_EQ(n->sprite->x, 300);
  EXPECT_EQ(ScreenLeft(n), 300);
  EXPECT_EQ(n->moveSlot, kIdleSlot);

  // A leading @ adds to the current position: 300 + 10 = 310, and @0 keeps y at 200.
  StartAction(n, BeginMove, 0, "@10", "@0");
  EXPECT_EQ(n->x, 310);
  EXPECT_EQ(n->y, 200);
  // The x text alone is valid and would give 0. Since y cannot be read, x must stay at 310 too: a
  // move is applied whole or not at all.
  StartAction(n, BeginMove, 0, "@-310", "@#missing");  // a missing variable starts nothing
  EXPECT_EQ(n->x, 310);

  // Drawn at the new place.
  Resume();
  // The 40 pixel block now covers x 310 to 349 and y 200 to 239; the second pixel lies in its
  // first place and must have been erased.
  EXPECT_EQ(Pixel(315, 205), 0xFF0000u);
  EXPECT_EQ(Pixel(15, 25), 0u);
}

TEST_F(MoveTest, AbsoluteTargetsUnderAnInheritingParent) {
  struct Case {
    int32_t state;
    bool frameImage;
    const char* x;
    int32_t expectedX, expectedY;
  } cases[] = {
      {256, false, "50", 150, 230},  // parent offset added
      {514, false, "50", 50, 30},    // not while a save is loaded
      {256, false, "@5", 105, 230},  // relative forms are used as they are
      {256, true, "50", 142, 222},   // frame images lose their border
      {256, true, "100", 200, 222},  // ... unless the value is the current one
  };
  // The child stands at (100, 200) with the same parent offset. Plain "50" and "30" give 50 + 100
  // = 150 and 30 + 200 = 230, and a frame image takes 8 off each. "@5" is 100 + 5 = 105, while y,
  // being plain in that row, still gets the offset.
  for (const Case& c : cases) {
    SceneNode* parent = MakeImageNode("p", 100, 200, 10, 10, 0x00FF00);
    SceneNode* child = MakeImageNode("p/c", 100, 200, 10, 10, 0x0000FF);
    ASSERT_NE(child, nullptr);
    parent->inheritPosition = 1;
    child->parentOffsetX = 100;
    child->parentOffsetY = 200;
    if (c.frameImage) child->sprite->image->format = ImageFormatFrame;
    SetEngineState(c.state);
    StartAction(child, BeginMove, 0, c.x, "30");
    // Put back before the checks and the deletion, so that the special state covers the move and
    // nothing else.
    SetEngineState(256);
    EXPECT_EQ(child->x, c.expectedX) << c.x << " state " << c.state;
    EXPECT_EQ(child->y, c.expectedY) << c.x << " state " << c.state;
    DeleteNodesByPath(kFrameOwner, "p");
  }
  SceneNode* loose = MakeImageNode("q", 100, 200, 10, 10, 0x00FF00);
  SceneNode* child = MakeImageNode("q/c", 100, 200, 10, 10, 0x0000FF);
  // The child still has an offset of 100, but a parent that does not pass on its position keeps it
  // from being added: 50 stays 50.
  loose->inheritPosition = 0;
  child->parentOffsetX = 100;
  StartAction(child, BeginMove, 0, "50", "30");
  EXPECT_EQ(child->x, 50);
}

TEST_F(MoveTest, TimedMoveRunsOnceShownAndEndsOnTheTarget) {
  SceneNode* n = MakeImageNode("a", 0, 100, 20, 20, 0xFFFFFF);
  StartAction(n, BeginMove, 1000, "120", "100");
  ASSERT_EQ(n->moveSlot, kUpdateMove);
  const int32_t steps = n->actions[kMoveAction].stepCount;
  ASSERT_GT(steps, 10);
  // Not armed before the node is shown: the slot reports activity and waits.
  EXPECT_EQ(UpdateMove(*n), 1);
  EXPECT_EQ(n->x, 0);

  Resume();
  int last = n->x, frames = 0;
  while (n->moveSlot == kUpdateMove && frames < 1000) {
    DrawnTurn();
    ++frames;
    EXPECT_GE(n->x, last);
    // About two points a step are expected; the limit of 4 allows uneven steps but catches a jump.
    EXPECT_LE(n->x - last, 4);  // a 121-point line over ~60 steps
    EXPECT_EQ(n->y, 100);
    EXPECT_EQ(ScreenLeft(n), n->x);
    last = n->x;
  }
  EXPECT_EQ(n->x, 120);
  // One frame more than the number of steps is expected, with two frames of tolerance either way.
  EXPECT_NEAR(frames, steps + 1, 2);
  EXPECT_EQ(Pixel(125, 105), 0xFFFFFFu);
  EXPECT_EQ(Pixel(5, 105), 0u);
}

TEST_F(MoveTest, ACollinearBezierBehavesLikeAStraightMove) {
  SceneNode* line = MakeImageNode("line", 0, 100, 8, 8, 0xFF0000);
  SceneNode* path = MakeImageNode("path", 0, 300, 8, 8, 0x00FF00);
  // A depth other than 0 to begin with, so that the check at the end proves the path move reset
  // it.
  path->z = 40;
  StartAction(line, BeginMove, 1000, "300", "100");
  // The control points sit at one and two thirds of the way, which makes the curve x = 300 * t
  // with even speed. That is why it can be compared with the straight move frame by frame.
  StartAction(path, BeginBezierMove, 1000, "(0,300){100,300}{200,300}(300,300)");
  ASSERT_EQ(path->moveSlot, kUpdateMove);
  EXPECT_EQ(path->actions[kMoveAction].move.points.size(), 1024u);
  EXPECT_EQ(path->actions[kMoveAction].move.pathText, "(0,300){100,300}{200,300}(300,300)");
  Resume();
  int frames = 0;
  while ((line->moveSlot == kUpdateMove || path->moveSlot == kUpdateMove) && frames < 1000) {
    DrawnTurn();
    ++frames;
    EXPECT_LE(std::abs(line->x - path->x), 2) << "frame " << frames;
    EXPECT_EQ(path->y, 300);
    EXPECT_EQ(line->moveSlot, path->moveSlot) << "frame " << frames;
  }
  EXPECT_EQ(line->x, 300);
  EXPECT_EQ(path->x, 300);
  EXPECT_EQ(path->z, 0);  // a path move ends at depth 0
}

TEST_F(MoveTest, BezierPathsWithoutSegmentsOrWithErrors) {
  SceneNode* n = MakeImageNode("a", 10, 10, 8, 8, 0xFF0000);
  n->z = 7;
  // The duration is ignored when there is just an end point: the node goes from (10, 10) straight
  // to (10 + 30, 10 + 40).
  StartAction(n, BeginBezierMove, 1000, "(@30,@40)");  // no segment: a jump to the end
  EXPECT_EQ(n->x, 40);
  EXPECT_EQ(n->y, 50);
  EXPECT_EQ(n->z, 0);
  EXPECT_EQ(n->moveSlot, kIdleSlot);

  // In turn: a missing closing bracket, no end points at all, and an unknown variable. Each must
  // leave the node at 40 with an idle slot.
  for (const char* bad : {"(0,0){1,1}{2,2}(3,3", "{1,1}{2,2}", "(0,0){1,$nope}{2,2}(3,3)"}) {
    StartAction(n, BeginBezierMove, 1000, bad);
    EXPECT_EQ(n->x, 40) << bad;
    EXPECT_EQ(n->moveSlot, kIdleSlot) << bad;
  }
  // Relative points start from where the node is.
  StartAction(n, BeginBezierMove, 0, "(@0,@0){@1,@1}{@2,@2}(@-40,@-50)");
  EXPECT_EQ(n->x, 0);
  EXPECT_EQ(n->y, 0);
}

TEST_F(MoveTest, LongLinesAreCutButStillEndOnTheTarget) {
  SceneNode* n = MakeImageNode("a", 0, 0, 8, 8, 0xFF0000);
  // One point per pixel would need 30001 points. The list stops at kMaxLinePoints, and the target
  // must still be met exactly.
  StartAction(n, BeginMove, 100, "30000", "0");
  EXPECT_EQ(n->actions[kMoveAction].move.points.size(), static_cast<size_t>(kMaxLinePoints));
  Resume();
  for (int i = 0; i < 100 && n->moveSlot == kUpdateMove; ++i) DrawnTurn();
  EXPECT_EQ(n->moveSlot, kIdleSlot);
  EXPECT_EQ(n->x, 30000);
}

TEST_F(MoveTest, ACameraTakesItsPositionAndFlagsTheChange) {
  SceneNode* cam = MakeImageNode("cam", 0, 0, 8, 8, 0);
  // The test builds a camera by hand from an image node: the sprite goes, and a camera record
  // owned by this node takes its place.
  cam->sprite.reset();
  cam->offsetRecord.ptr = std::make_shared<CameraRecord>();
  cam->offsetRecord.owner = cam;
  cam->offsetRecord.get()->view.baseZ = 1000;
  StartAction(cam, BeginMove, 0, "@12", "@-4", "900");
  const CameraRecord& r = *cam->offsetRecord.get();
  EXPECT_EQ(r.x, 12);
  EXPECT_EQ(r.y, -4);
  EXPECT_EQ(r.z, 900);
  // The position has to reach the view as well as the record, and the changed flag reports that it
  // did.
  EXPECT_EQ(r.view.baseX, 12);
  EXPECT_EQ(r.changed, 1);
}

TEST_F(MoveTest, CameraMovesKeepTheFocalDistanceAndCarryTheSubtreeSmoothly) {
  ASSERT_EQ(CreateCameraNode("", kFrameOwner, "", "cam", "0", "0", "1000"), 1);
  ImageObject* object = CreateImageObject(40, 20, 0xFF0000, 255);
  ASSERT_EQ(CreateImageNode(object, kFrameOwner, "", "", "cam/c", 0, "100", "50"), 1);
  SceneNode* cam;
  SceneNode* child;
  {
    SceneLockGuard lock;
    cam = FindNodeByPath(FindFirstTopNode(kFrameOwner), "cam");
    child = FindNodeByPath(FindFirstTopNode(kFrameOwner), "cam/c");
  }
  ASSERT_TRUE(cam && child);
  // A reference, so later reads see the geometry as each frame updates it; the corners on the next
  // line are copies and keep the starting state.
  const SpriteGeometry& g = *child->sprite->geometry;
  const int16_t left = g.screenX[0], top = g.screenY[0], right = g.screenX[1];
  ASSERT_EQ(right - left, 40);

  // MoveCamera with relative coordinates, and Move, which names no z.
  StartAction(cam, BeginMove, 0, "@0", "@0", "@0");
  StartAction(cam, BeginMove, 0, "@0", "@0");
  // Neither a relative z of @0 nor a move without z may alter the focal distance, or the child
  // would change size on the screen.
  EXPECT_EQ(cam->offsetRecord.get()->view.baseZ, 1000);
  Resume();
  DrawnTurn();
  EXPECT_EQ(g.screenX[0], left);
  EXPECT_EQ(g.screenY[0], top);
  EXPECT_EQ(g.screenX[1], right);

  // A timed move carries the child along step by step.
  StartAction(cam, BeginMove, 1000, "@-100", "@0");
  Show();
  int last = g.screenX[0], frames = 0;
  while (cam->moveSlot == kUpdateMove && frames < 1000) {
    DrawnTurn();
    ++frames;
    EXPECT_GE(g.screenX[0], last);
    // 100 pixels over about 60 steps is less than 2 a step, so a difference above 5 means the
    // child jumped.
    EXPECT_LE(g.screenX[0] - last, 5);
    EXPECT_EQ(g.screenX[1] - g.screenX[0], 40);
    last = g.screenX[0];
  }
  DrawnTurn();
  EXPECT_GT(frames, 10);
  // The camera went 100 to the left, so its child appears 100 further to the right.
  EXPECT_EQ(g.screenX[0], left + 100);
  EXPECT_EQ(g.screenY[0], top);
  StartAction(cam, BeginMove, 0, "@0", "@0", "500");  // an absolute z sets the focal distance
  EXPECT_EQ(cam->offsetRecord.get()->view.baseZ, 500);
}

TEST_F(MoveTest, MoveCameraOverASecondCarriesItsSubtreeOnTimeAndLeavesTheRest) {
  ASSERT_EQ(CreateCameraNode("", kFrameOwner, "", "cam", "0", "0", "1000"), 1);
  ImageObject* object = CreateImageObject(40, 20, 0xFF0000, 255);
  ASSERT_EQ(CreateImageNode(object, kFrameOwner, "", "", "cam/c", 0, "100", "50"), 1);
  // Lies outside the camera's subtree and serves as the control: its screen position must not
  // change in any frame.
  SceneNode* other = MakeImageNode("o", 100, 300, 40, 20, 0x00FF00);
  SceneNode* cam;
  SceneNode* child;
  {
    SceneLockGuard lock;
    cam = FindNodeByPath(FindFirstTopNode(kFrameOwner), "cam");
    child = FindNodeByPath(FindFirstTopNode(kFrameOwner), "cam/c");
  }
  ASSERT_TRUE(cam && child && other);
  const SpriteGeometry& g = *child->sprite->geometry;
  const int left = g.screenX[0], top = g.screenY[0];
  const int otherLeft = ScreenLeft(other);

  // MoveCamera's core, as a script writes it: the camera 200 to the left, its
  // focal distance kept.
  ASSERT_EQ(StartMoveAction(1000, "", kFrameOwner, nullptr, "cam", "-200", "0", "@0", ""), 1);
  Resume();
  const uint32_t start = clock_->Now();
  // The real running time is the number of steps times the frame interval, which need not be
  // exactly 1000 ms.
  const double runMs = double(ActionStepCount(1000)) * FrameIntervalMs();
  const double travel = 200.0 * FrameIntervalMs() / runMs + 1;  // one frame's worth
  std::vector<double> checkedAt;
  int frames = 0;
  while (frames < 200) {
    DrawnTurn();
    ++frames;
    const double t = clock_->Now() - start;
    // Linear in time and held at the end: halfway through, the child should be at left + 100, and
    // from runMs on at left + 200.
    const double expected = left + 200 * std::min(1.0, t / runMs);
    EXPECT_NEAR(g.screenX[0], expected, travel) << t << " ms";
    EXPECT_EQ(g.screenY[0], top) << t << " ms";
    EXPECT_EQ(g.screenX[1] - g.screenX[0], 40) << t << " ms";
    EXPECT_EQ(ScreenLeft(other), otherLeft) << t << " ms";
    // The shown frames near 0, 500 and 1000 ms of the move: the block where
    // the camera put it, the other one where it was.
    for (const double mark : {double(FrameIntervalMs()), runMs / 2, runMs}) {
      // Lets through just the frame within half an interval of the mark, so the pixel checks run
      // about the start, middle and end of the move.
      if (std::abs(t - mark) * 2 > FrameIntervalMs()) continue;
      checkedAt.push_back(mark);
      const int x = g.screenX[0];
      EXPECT_EQ(Pixel(x + 2, top + 10), 0xFF0000u) << t << " ms";
      // Two pixels left of the block must be black, which shows that the earlier position was
      // erased.
      EXPECT_EQ(Pixel(x - 2, top + 10), 0u) << t << " ms";
      EXPECT_EQ(Pixel(otherLeft + 2, 310), 0x00FF00u) << t << " ms";
      EXPECT_EQ(Pixel(otherLeft - 2, 310), 0u) << t << " ms";
    }
    // Keeps checking for two more intervals after the end, to catch a child that drifts on past
    // its target.
    if (t > runMs + 2 * FrameIntervalMs()) break;
  }
  // Without this count, a mark that no frame came close to would silently skip its pixel checks.
  EXPECT_EQ(checkedAt.size(), 3u);
  EXPECT_EQ(g.screenX[0], left + 200);
  EXPECT_EQ(cam->moveSlot, kIdleSlot);
  EXPECT_EQ(cam->offsetRecord.get()->view.baseZ, 1000) << "the focal distance kept";
}

}  // namespace
}  // namespace orv::test
