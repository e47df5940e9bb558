#include <array>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "scene/action_state.h"
#include "scene/node_request.h"
#include "scene/timed_actions.h"
#include "scene/transition_action.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// Coverage of each rule level while a rising threshold stands at eased
// distance t from fromLevel, with the given soft-band width: shown below the
// threshold, then a band falling by 255 / threshold * 255 / width per level.
std::array<uint8_t, 256> RisingModel(int fromLevel, int t, int width) {
  std::array<uint8_t, 256> map{};
  const int e = t + fromLevel + 1;
  const double slope = 255.0 / e * (255.0 / width);
  for (int level = 0; level < 256; ++level) {
    if (level < e) {
      map[level] = 255;
    } else {
      double v = 255.0 - (level - e) * slope;
      map[level] = v >= 0 ? static_cast<uint8_t>(v) : 0;
    }
  }
  return map;
}

// Eased distances of a linear step table over 255 levels: step i is 255 x (i
// additions of 1 / steps).
std::vector<int> LinearDistances(int steps) {
  std::vector<int> distance(steps + 1);
  double t = 0;
  for (int i = 0; i <= steps; ++i, t += 1.0 / steps) distance[i] = static_cast<int>(255 * std::min(t, 1.0));
  return distance;
}

// The red channel the masked blit gives an opaque red image at full opacity
// over black for a coverage value.
int MaskedRed(int coverage) {
  const int k = 255 * coverage / 256;
  const int w = 255 * k / 256;
  return 255 * w / 256;
}

class TransitionTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // A horizontal gradient: the green byte (the rule level) is x / 4.
    rule_ = "file:" + dir_.Write("rule.png", MakePng(1024, 576, 2, 8, false, [](int x, int, int c) -> unsigned {
                                   return c == 1 ? x / 4 : 0;
                                 }));
    MakeImageNode("back", 0, 0, 1024, 576, 0x000000, -1);
    node_ = MakeImageNode("pic", 0, 0, 1024, 576, 0xFF0000, 0);
    ASSERT_NE(node_, nullptr);
  }
  void Begin(int32_t duration, int32_t from, int32_t to, int32_t soft, const std::string& rule) {
    SceneLockGuard lock;
    NodeRequest r;
    r.durationMs = duration;
    r.intArgs = {from, to, soft};
    r.textArgs[0] = rule;
    BeginTransition(*node_, r);
  }
  ActionState& State() { return node_->actions[kTransitionAction]; }
  int Red(int x) { return static_cast<int>(Pixel(x, 300) >> 16 & 0xFF); }

  TempDir dir_;
  std::string rule_;
  SceneNode* node_ = nullptr;
};

TEST_F(TransitionTest, RisingTransitionMatchesTheModelStepByStep) {
  Begin(1000, 0, 1000, 64, rule_);
  ASSERT_EQ(node_->transitionSlot, kUpdateTransition);
  EXPECT_EQ(node_->pixelRoutine, DrawTransitionMasked);
  const int32_t steps = State().stepCount;
  ASSERT_GT(steps, 10);
  const std::vector<int> distance = LinearDistances(steps);

  Resume();
  for (int x : {0, 512, 1020}) EXPECT_EQ(Red(x), 0) << x;  // nothing shown yet
  int64_t previous = StepIndex(State());
  int turns = 0;
  while (node_->transitionSlot == kUpdateTransition && turns < 500) {
    DrawnTurn();
    ++turns;
    if (node_->transitionSlot != kUpdateTransition) break;
    const int64_t step = StepIndex(State());
    ASSERT_EQ(step, previous + 1) << "one step per frame interval";
    previous = step;
    const auto model = RisingModel(0, distance[std::min<int64_t>(step, steps)], 64);
    ASSERT_EQ(State().transition.alphaMap, model) << "step " << step;
    // Dark rule levels (left) are revealed first.
    const std::vector<uint32_t> picture = capture_.Picture();
    for (int x = 0; x < 1024; x += 36) {
      const int red = static_cast<int>(picture[300 * kFrameWidth + x] >> 16 & 0xFF);
      ASSERT_EQ(red, MaskedRed(model[x / 4])) << "step " << step << " x " << x;
    }
  }
  EXPECT_NEAR(turns, steps + 2, 2);
  EXPECT_EQ(node_->transitionSlot, kIdleSlot);
  EXPECT_EQ(node_->pixelRoutine, nullptr);  // the default draw routine is back
  DrawnTurn();
  for (int x : {0, 500, 1023}) EXPECT_EQ(Red(x), 255) << x;
}

// A transition and a fade started together advance in the same frames, but
// the transition draws the step it has just advanced to while the fade draws
// the step it stood at before advancing: the transition is one step ahead all
// the way, fully revealed one frame before the fade reaches its target.
TEST_F(TransitionTest, TransitionShowsOneStepAheadOfAFadeStartedWithIt) {
  SceneNode* faded = MakeImageNode("faded", 0, 0, 8, 8, 0x00FF00, 1);
  ASSERT_NE(faded, nullptr);
  faded->sprite->opacity = 0;
  Begin(1000, 0, 1000, 64, rule_);
  {
    SceneLockGuard lock;
    NodeRequest r;
    r.durationMs = 1000;
    r.textArgs[0] = "1000";
    BeginFade(*faded, r);
  }
  ActionState& fade = faded->actions[kFadeAction];
  const int32_t steps = State().stepCount;
  ASSERT_EQ(fade.stepCount, steps);
  const std::vector<int> distance = LinearDistances(steps);

  Resume();
  for (int frame = 1; frame <= steps; ++frame) {
    DrawnTurn();
    ASSERT_EQ(StepIndex(State()), frame);
    ASSERT_EQ(StepIndex(fade), frame);
    ASSERT_EQ(State().transition.alphaMap, RisingModel(0, distance[frame], 64)) << "frame " << frame;
    ASSERT_EQ(faded->sprite->opacity, distance[frame - 1]) << "frame " << frame;
  }
  // The transition stands at its last step; the fade gets there a frame later.
  DrawnTurn();
  EXPECT_EQ(faded->sprite->opacity, 255);
  EXPECT_EQ(faded->fadeSlot, kIdleSlot);
}

TEST_F(TransitionTest, TransitionToZeroEndsHiddenAndStaysMasked) {
  Begin(300, 1000, 0, 0, rule_);
  Resume();
  EXPECT_EQ(Red(1000), MaskedRed(255));  // everything shown at the start
  for (int i = 0; i < 200 && !State().finished; ++i) DrawnTurn();
  ASSERT_EQ(State().finished, 1);
  DrawnTurn();
  for (int level = 0; level < 256; ++level) ASSERT_EQ(State().transition.alphaMap[level], 0) << level;
  EXPECT_EQ(node_->pixelRoutine, DrawTransitionMasked);
  AddDirtyRect(0, 0, 1024, 576);
  DrawnTurn();
  for (int x : {0, 500, 1023}) EXPECT_EQ(Red(x), 0) << x;
  // A finished transition no longer counts as busy.
  NodeRequest busy;
  busy.waitSlot = kUpdateTransition;
  busy.flag = 1;
  EXPECT_EQ(IsNodeBusy(*node_, busy), 0);
}

TEST_F(TransitionTest, NullRuleOrMissingRuleStartsNothing) {
  Begin(1000, 0, 1000, 64, rule_);
  ASSERT_EQ(node_->pixelRoutine, DrawTransitionMasked);
  Begin(1000, 0, 1000, 64, "null");
  EXPECT_EQ(node_->pixelRoutine, nullptr);
  EXPECT_EQ(node_->transitionSlot, kIdleSlot);
  Begin(1000, 0, 1000, 64, "file:" + dir_.Path("missing.png"));
  EXPECT_EQ(node_->pixelRoutine, nullptr);
  EXPECT_EQ(node_->transitionSlot, kIdleSlot);
}

TEST_F(TransitionTest, ASmallRuleCoversOnlyItsOwnArea) {
  std::string small = "file:" + dir_.Write("small.png", MakePng(100, 50, 2, 8, false, [](int, int, int c) -> unsigned {
                                              return c == 1 ? 200 : 0;
                                            }));
  Begin(1000, 0, 1000, 64, small);
  const auto& values = State().transition.ruleValues;
  ASSERT_EQ(values.size(), 1024u * 576u);
  EXPECT_EQ(values[10 * 1024 + 10], 200);
  EXPECT_EQ(values[49 * 1024 + 99], 200);
  EXPECT_EQ(values[10 * 1024 + 100], 0);
  EXPECT_EQ(values[50 * 1024 + 10], 0);
}

}  // namespace
}  // namespace orv::test
