// Fade, zoom, rotate and shake on image nodes, run frame by frame with a fake
// clock of 16 ms per frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "scene/action_common.h"
#include "scene/easing_curve.h"
#include "scene/frame_fixture.h"
#include "scene/scene_env.h"
#include "scene/timed_actions.h"

namespace orv::test {
namespace {

class TimedActionTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    Engine().playSpeedIndex = kSpeedNormalIndex;
    node_ = MakeImageNode("a", 100, 100, 64, 64, 0xFF0000);
    ASSERT_NE(node_, nullptr);
  }
  void TearDown() override {
    Engine().playSpeedIndex = kSpeedNormalIndex;
    SetSceneVariableLookup(nullptr);
    FrameTest::TearDown();
  }
  // A frame turn. The screen is marked dirty first: a turn with nothing to
  // draw would sleep a frame interval on the fake clock.
  void Turn() {
    MarkWholeScreenDirty();
    FrameTest::Turn();
  }
  // Shows the scene and lets the frames run, as a script wait does (a frame
  // later, so that the frame it presents is not held back by the pacing).
  void Show() {
    clock_->Advance(FrameIntervalMs());
    SuspendFrames(1);
  }
  int Fade(int32_t ms, const char* target, const char* tempo = "") {
    return StartFadeAction("", kFrameOwner, nullptr, "a", ms, target, tempo);
  }
  int Zoom(int32_t ms, const char* x, const char* y) {
    return StartZoomAction("", kFrameOwner, nullptr, "a", ms, x, y, "");
  }
  uint8_t Opacity() { return node_->sprite->opacity; }
  SpriteGeometry& Geometry() { return *node_->sprite->geometry; }

  SceneNode* node_ = nullptr;
};

// The eased distance of every step of a linear table of count steps, as the
// tables are defined: t grows by 1/count per entry.
std::vector<double> LinearModel(int count, double amplitude) {
  std::vector<double> out;
  double t = 0;
  for (int i = 0; i <= count; ++i, t += 1.0 / count) out.push_back(amplitude * std::min(t, 1.0));
  return out;
}

TEST_F(TimedActionTest, LinearFadeOutGivesTheExactOpacityOfEveryFrameAndEndsAtFrame60) {
  ASSERT_EQ(Fade(1000, "0"), 1);
  EXPECT_EQ(node_->fadeSlot, kUpdateFade);
  EXPECT_EQ(node_->actions[kFadeAction].stepCount, 60);
  // Not shown yet: nothing runs.
  Turn();
  EXPECT_EQ(Opacity(), 255);
  Show();
  std::vector<double> model = LinearModel(60, 255);
  for (int frame = 0; frame < 60; ++frame) {
    Turn();
    ASSERT_EQ(Opacity(), 255 - static_cast<int>(model[frame])) << "frame " << frame;
    ASSERT_EQ(node_->fadeSlot, kUpdateFade) << "frame " << frame;
  }
  EXPECT_EQ(Opacity(), 5);  // 255 - floor(255 x 59 / 60)
  Turn();                   // frame 60
  EXPECT_EQ(Opacity(), 0);
  EXPECT_EQ(node_->fadeSlot, kIdleSlot);
  EXPECT_TRUE(node_->actions[kFadeAction].stepTables[0].empty());
}

TEST_F(TimedActionTest, SkipModeCompletesShortFadesAtOnceAndRunsLongerOnes32TimesFaster) {
  Show();
  Engine().skipFlag = 1;
  ASSERT_EQ(Fade(500, "0"), 1);
  EXPECT_EQ(Opacity(), 0);
  EXPECT_EQ(node_->fadeSlot, kIdleSlot);
  EXPECT_EQ(node_->shown, 1);

  ASSERT_EQ(Fade(600, "1000"), 1);  // 36 steps, 32 a frame
  Show();
  Turn();  // frame 0: step 0
  EXPECT_EQ(Opacity(), 0);
  Turn();  // frame 1: step 32
  EXPECT_EQ(Opacity(), static_cast<int>(LinearModel(36, 255)[32]));
  EXPECT_EQ(node_->fadeSlot, kUpdateFade);
  Turn();  // frame 2: done
  EXPECT_EQ(Opacity(), 255);
  EXPECT_EQ(node_->fadeSlot, kIdleSlot);
}

TEST_F(TimedActionTest, PlaySpeedTwoHalvesTheFade) {
  ASSERT_EQ(SetPlaySpeed(5), 1);
  ASSERT_EQ(CurrentSpeedFactor(), 2.0);
  ASSERT_EQ(Fade(1000, "0"), 1);
  Show();
  int frames = 0;
  while (node_->fadeSlot == kUpdateFade && frames < 100) {
    Turn();
    ++frames;
  }
  EXPECT_EQ(frames, 31);  // frames 0..30, the last one ends it
  EXPECT_EQ(Opacity(), 0);
}

TEST(AdvanceProgress, ScalesElapsedTimeByTheSpeedOfTheState) {
  FakeClock clock(100000);
  ScopedClock scoped(&clock);
  struct Case {
    int32_t state;
    int skip;
    int speedIndex;
    uint32_t elapsed;
    uint64_t increment;
  } cases[] = {
      {256, 0, 3, 16, 65536},        // one frame interval, one step
      {256, 0, 5, 16, 2 * 65536},    // play speed 2.0
      {256, 0, 2, 16, 12 * 65536 / 16},  // 0.75: trunc(12 ms) of scaled time
      {256, 1, 3, 16, 32 * 65536},   // skipping
      {400, 0, 5, 16, 65536},        // the system screen runs at 1.0
      {400, 1, 3, 16, 65536},
      {257, 0, 3, 16, 0},            // other states leave the progress alone
      {514, 0, 3, 16, 0},
      // A long pause: 100 s is 6250 steps, not a 32-bit wrap-around.
      {256, 0, 3, 100000, 6250ull * 65536},
  };
  for (const Case& c : cases) {
    Engine().state = c.state;
    Engine().skipFlag = c.skip;
    Engine().playSpeedIndex = c.speedIndex;
    uint64_t progress = 5;
    int32_t rate = 1;
    EXPECT_EQ(AdvanceProgress(&progress, &rate, clock.Now() - c.elapsed), c.increment)
        << "state " << c.state << " speed " << c.speedIndex;
    EXPECT_EQ(progress, 5 + c.increment);
  }
  Engine().state = 256;
  Engine().skipFlag = 0;
  Engine().playSpeedIndex = kSpeedNormalIndex;
  // Saturates instead of wrapping.
  uint64_t progress = ~uint64_t(0) - 10;
  int32_t rate = 1;
  AdvanceProgress(&progress, &rate, clock.Now() - 16);
  EXPECT_EQ(progress, ~uint64_t(0));
}

TEST_F(TimedActionTest, RelativeAndVariableTargets) {
  SetSceneVariableLookup([](std::string_view name, std::string& value) {
    if (name != "$down") return false;
    value = "-1000";
    return true;
  });
  // At full opacity "@+500" targets 1500, clamped to 1000: nothing to do.
  ASSERT_EQ(Fade(1000, "@+500"), 1);
  EXPECT_EQ(node_->fadeSlot, kIdleSlot);
  EXPECT_EQ(Opacity(), 255);
  // A missing variable leaves the node alone.
  ASSERT_EQ(Fade(0, "@#missing"), 1);
  EXPECT_EQ(Opacity(), 255);
  // "@" with a number or a variable adds the current value.
  ASSERT_EQ(Fade(0, "@-500"), 1);
  EXPECT_EQ(Opacity(), 127);
  ASSERT_EQ(Fade(0, "@$down"), 1);
  EXPECT_EQ(Opacity(), 0);
}

TEST_F(TimedActionTest, FadeToZeroAtOnceShowsTheNodeHidden) {
  ASSERT_EQ(node_->shown, 0);
  ASSERT_EQ(Fade(0, "0"), 1);
  EXPECT_EQ(Opacity(), 0);
  EXPECT_EQ(node_->shown, 1);
  EXPECT_EQ(node_->fadeTarget, 0);
}

TEST_F(TimedActionTest, ZoomRestartedMidwayStartsWhereItWas) {
  ASSERT_EQ(Zoom(1000, "2000", "2000"), 1);
  Show();
  for (int i = 0; i < 31; ++i) Turn();  // frame 30 shows step 30
  int32_t reached = Geometry().scaleX;
  EXPECT_EQ(reached, 1000 + static_cast<int>(LinearModel(60, 1000)[30]));
  EXPECT_EQ(Geometry().scaleY, reached);

  ASSERT_EQ(Zoom(1000, "1000", "@0"), 1);
  EXPECT_EQ(node_->actions[kZoomAction].zoom.fromScaleX, reached);
  EXPECT_EQ(node_->actions[kZoomAction].zoom.toScaleY, reached);  // "@0": where it is
  Show();
  Turn();
  EXPECT_EQ(Geometry().scaleX, reached);
  while (node_->zoomSlot == kUpdateZoom) Turn();
  EXPECT_EQ(Geometry().scaleX, 1000);
  EXPECT_EQ(Geometry().scaleY, reached);
  // The drawn corners follow the scales: 64 pixels wide again, taller than 64.
  EXPECT_NEAR(Geometry().screenX[1] - Geometry().screenX[0], 64, 1);
  EXPECT_GT(Geometry().screenY[2] - Geometry().screenY[0], 80);
}

TEST_F(TimedActionTest, EasedZoomAndRotateEndExactlyOnTheirTargets) {
  for (const char* tempo : {"", "Zoz", "\"Zozzz\"", "Zizzzz"}) {
    ASSERT_EQ(StartZoomAction("", kFrameOwner, nullptr, "a", 700, "1333", "@-1", tempo), 1);
    ASSERT_EQ(StartRotateAction("", kFrameOwner, nullptr, "a", 300, "0", "0", "77", tempo), 1);
    Show();
    for (int i = 0; i < 60 && (node_->zoomSlot != kIdleSlot || node_->rotateSlot != kIdleSlot); ++i) Turn();
    EXPECT_EQ(node_->zoomSlot, kIdleSlot) << tempo;
    EXPECT_EQ(Geometry().scaleX, 1333) << tempo;
    EXPECT_EQ(Geometry().rotZ, 77) << tempo;
    ASSERT_EQ(StartZoomAction("", kFrameOwner, nullptr, "a", 0, "1000", "1000", ""), 1);
    ASSERT_EQ(StartRotateAction("", kFrameOwner, nullptr, "a", 0, "0", "0", "0", ""), 1);
    EXPECT_EQ(Geometry().rotZ, 0);
  }
  EXPECT_EQ(StartRotateAction("", kFrameOwner, nullptr, "nothing", 100, "1", "1", "1", ""), 0);
}

TEST_F(TimedActionTest, ShakeAtFrequency1000SwingsEveryFrameAndEndsAtRest) {
  int16_t restX = Geometry().screenX[0];
  ASSERT_EQ(StartShakeAction("", kFrameOwner, nullptr, "a", 320, 10, 4, 10, 4, 1000, ""), 1);
  EXPECT_EQ(node_->actions[kShakeAction].shake.swingIntervalMs, 16);
  Show();
  std::vector<int> offsets;
  for (int i = 0; i < 8; ++i) {
    Turn();
    int offset = Geometry().screenX[0] - restX;
    if (offset != 0 || !offsets.empty()) offsets.push_back(offset);
    EXPECT_EQ(node_->x, 100);  // the node keeps its place
  }
  offsets.resize(6);  // a swing in every frame from the first one on
  EXPECT_EQ(offsets, (std::vector<int>{10, -10, 10, -10, 10, -10}));
  while (node_->shakeSlot == kUpdateShake) Turn();
  EXPECT_EQ(Geometry().screenX[0], restX);

  for (int32_t frequency : {1001, 0, -5}) {
    EXPECT_EQ(StartShakeAction("", kFrameOwner, nullptr, "a", 320, 10, 4, 10, 4, frequency, ""), 0) << frequency;
    EXPECT_EQ(node_->shakeSlot, kIdleSlot);
  }
}

TEST_F(TimedActionTest, ActionsWaitForTheNodeToBeShownAndANewStartReplacesTheOld) {
  ASSERT_EQ(Fade(160, "0"), 1);
  for (int i = 0; i < 20; ++i) Turn();
  EXPECT_EQ(Opacity(), 255);  // installed but not armed
  EXPECT_EQ(node_->fadeSlot, kUpdateFade);
  // A new start replaces the running action from the current value.
  ASSERT_EQ(Fade(0, "500"), 1);
  EXPECT_EQ(Opacity(), 127);
  EXPECT_EQ(node_->fadeSlot, kIdleSlot);
}

}  // namespace
}  // namespace orv::test
