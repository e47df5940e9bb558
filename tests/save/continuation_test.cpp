// Actions saved part-way go on after the load exactly as they would have gone
// on without it: frame by frame on a fake clock, the restored scene gives the
// values of an uninterrupted run from the saved moment.
#include <gtest/gtest.h>

#include <algorithm>

#include "compositor/sprite_geometry.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "platform/clock.h"
#include "scene/action_state.h"
#include "scene/move_action.h"
#include "scene/scene_engine.h"
#include "scene/timed_actions.h"
#include "snapshot_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// What a frame shows of a node.
struct FrameValues {
  // These defaults also stand for a node that has no sprite, so a node missing from just one of
  // the two runs shows up as a difference.
  int opacity = 0;
  double posX = 0, posY = 0;
  int32_t scaleX = 0, scaleY = 0, rotZ = 0;
  int32_t x = 0, y = 0, shakeDx = 0, shakeDy = 0;
  std::array<uint8_t, 256> alphaMap{};
  // Compares exactly, doubles included: the restored run must repeat the same arithmetic, not
  // merely come close.
  bool operator==(const FrameValues&) const = default;
};

// Only entry 128 of the alpha map is printed while all 256 are compared, so two values can print
// alike and still differ.
std::ostream& operator<<(std::ostream& out, const FrameValues& v) {
  return out << "opacity " << v.opacity << " pos " << v.posX << "," << v.posY << " scale " << v.scaleX << ","
             << v.scaleY << " rot " << v.rotZ << " xy " << v.x << "," << v.y << " shake " << v.shakeDx << ","
             << v.shakeDy << " alpha[128] " << int(v.alphaMap[128]);
}

// The order fixes the column of each node in a frame's row; the final comparison names a node by
// the same index.
constexpr const char* kNodes[] = {"f", "z", "m", "bz", "r", "s", "t"};
constexpr int kFrames = 45;  // the 60-frame actions end after 36 of them

class ContinuationTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    RegisterTimedActionSlots();
    RegisterMoveSlots();
  }
  void TearDown() override {
    // The base class tears down while the fake clock is still installed; the clock is taken out
    // before the fixture destroys it.
    SnapshotTest::TearDown();
    SetClockForTesting(nullptr);
  }

  // The frames run again as they do after a load or a wait: every node counts
  // its time from now, every action is armed.
  void ResumeFrames() {
    SetEngineState(kStateRunning);
    Engine().playSpeedIndex = kSpeedNormalIndex;
    SceneLockGuard lock;
    ResumeSceneMedia(0);
    MarkAllNodesForRedraw();
  }

  std::vector<std::vector<FrameValues>> RunFrames() {
    std::vector<std::vector<FrameValues>> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
      // Time moves before the update, so row 0 is already one step on: step 25 when resumed at 24,
      // and step 60 falls in row 35.
      clock_->Advance(static_cast<uint32_t>(FrameIntervalMs()));
      SceneLockGuard lock;
      UpdatePass(false);
      std::vector<FrameValues>& row = frames.emplace_back();
      for (const char* path : kNodes) {
        const SceneNode* node = At(path);
        FrameValues& v = row.emplace_back();
        // The row already has its entry, so skipping here keeps the later nodes in their columns.
        if (!node || !node->sprite) continue;
        const SpriteGeometry& g = *node->sprite->geometry;
        // The values go in by position and must follow the field order of FrameValues; several
        // neighbours share a type, so a swap would still compile.
        v = {node->sprite->opacity, g.posX, g.posY, g.scaleX, g.scaleY, g.rotZ, node->x, node->y,
             node->actions[kShakeAction].shake.lastDx, node->actions[kShakeAction].shake.lastDy,
             node->actions[kTransitionAction].transition.alphaMap};
      }
    }
    return frames;
  }

  std::unique_ptr<FakeClock> clock_;
};

TEST_F(ContinuationTest, ActionsSavedAtFortyPercentGoOnAsAnUninterruptedRun) {
  // Only the green channel varies, from 0 to 63 * 2 + 63 = 189, which stays within 8 bits.
  Write("rule.png", test::MakePng(64, 64, 2, 8, false, [](int x, int y, int c) -> unsigned { return c == 1 ? x * 2 + y : 0; }));
  RunHere({});
  clock_ = std::make_unique<FakeClock>(5000, true);
  SetClockForTesting(clock_.get());
  RunHere({"CreateColor(\"f\", 1, 0, 0, 8, 8, #FF0000);", "CreateColor(\"z\", 1, 0, 0, 8, 8, #FF0000);",
           "CreateColor(\"m\", 1, 0, 0, 8, 8, #FF0000);", "CreateColor(\"bz\", 1, 0, 0, 8, 8, #FF0000);",
           "CreateColor(\"r\", 1, 0, 0, 8, 8, #FF0000);", "CreateColor(\"s\", 1, 0, 0, 8, 8, #FF0000);",
           "CreateColor(\"t\", 1, 0, 0, 8, 8, #FF0000);", "Fade(\"f\", 1000, 300);",
           "Zoom(\"z\", 1000, 2000, 500, \"EaseIn\");", "Move(\"m\", 1000, 300, 200);",
           "BezierMove(\"bz\", 1000, (100,100){300,-100}{600,400}(800,100));", "Rotate(\"r\", 1000, 0, 0, 180);",
           "Shake(\"s\", 1000, 10, 12, 0, 2, 200);",
           "DrawTransition(\"t\", 1000, 0, 1000, 64, null, \"file:" + dir_ + "/rule.png\");"});
  // Run to 40% of each action.
  ResumeFrames();
  for (int frame = 0; frame < 24; ++frame) {
    clock_->Advance(static_cast<uint32_t>(FrameIntervalMs()));
    SceneLockGuard lock;
    UpdatePass(false);
  }
  {
    SceneLockGuard lock;
    for (const char* path : kNodes) {
      const SceneNode* node = At(path);
      ASSERT_NE(node, nullptr) << path;
      const bool running = std::any_of(node->actions.begin(), node->actions.end(), [](const ActionState& a) {
        // Progress keeps its whole steps above the low 16 bits: step 24 of 60 is 24 << 16 =
        // 1572864, and the shift drops any fraction.
        return a.stepCount == 60 && (a.progress >> 16) == 24;
      });
      // Without this check, actions that never started or had already ended could match in both
      // runs and prove nothing.
      ASSERT_TRUE(running) << path << " is not 24 steps into its 60";
    }
  }
  // Must come before the uninterrupted run, which moves this same scene past the saved moment.
  const std::vector<uint8_t> saved = Snapshot();
  // Both runs start through the same resume, so its re-arming cannot account for a difference
  // between them.
  ResumeFrames();
  const std::vector<std::vector<FrameValues>> uninterrupted = RunFrames();

  std::string why;
  ASSERT_TRUE(Restore(saved, &why)) << why;
  RestoreSceneAfterLoad();
  ResumeFrames();
  // The clock is not turned back: this run starts 45 frames later than the first, so equal values
  // also show that nothing hangs on the absolute time.
  const std::vector<std::vector<FrameValues>> restored = RunFrames();
  for (int frame = 0; frame < kFrames; ++frame)
    for (size_t n = 0; n < std::size(kNodes); ++n)
      ASSERT_EQ(restored[frame][n], uninterrupted[frame][n]) << kNodes[n] << " at frame " << frame;
}

}  // namespace
}  // namespace orv::testing_scripts
