// Motion trails on a fake clock with whole frame intervals: the copies of a
// move, rotation, zoom and shake run their lags behind the node, catch up
// after the action, and are drawn (and cleared) with the node.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "scene/action_state.h"
#include "scene/change_cores.h"
#include "scene/motion_trail.h"
#include "scene/move_action.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_root.h"
#include "scene/timed_actions.h"

namespace orv::test {
namespace {

// Lag between neighbouring copies: copy k runs k * 50 ms behind the node, so copy 4 is 200 ms
// late.
constexpr int32_t kLagMs = 50;

class TrailTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    InstallTrailHooks();
  }
  void TearDown() override {
    // SkipModeLagsStopAtTheActionsLength sets this flag and leaves it set. Clearing it here also
    // covers a test that a failed ASSERT ends early.
    Engine().skipFlag = 0;
    FrameTest::TearDown();
  }
  static void Shake(SceneNode* node, int32_t durationMs, int32_t amplitude) {
    SceneLockGuard lock;
    NodeRequest r;
    r.durationMs = durationMs;
    // Both halves of the word carry the amplitude: 30 gives 30 << 16 | 30 = 0x001E001E. The shift
    // is done unsigned so that it cannot run into the sign bit of a signed int.
    r.packedA = r.packedB = static_cast<int32_t>(static_cast<uint32_t>(amplitude) << 16 | uint32_t(amplitude));
    r.intArgs[0] = 500;
    BeginShake(*node, r);
  }
  static void Blur(const char* path, int32_t on, int32_t count, int32_t opacity, int32_t lag, int32_t under = 0) {
    SetNodesBlur(path, kFrameOwner, on, count, opacity, lag, under);
  }
  // Copy k's lag in whole frames at play speed 1.
  static int LagFrames(int k) { return k * kLagMs / FrameIntervalMs(); }
  // Pending flags are kept per kind of action, so a test can watch the copies of one action catch
  // up.
  static bool Pending(SceneNode* n, int kind) { return n->trail.pending[kind] != 0; }
};

TEST_F(TrailTest, MoveCopiesRunTheirLagsBehindAndCatchUpWithinOneLag) {
  SceneNode* n = MakeImageNode("a", 0, 100, 20, 20, 0xFF0000);
  Blur("a", 1, 4, 500, kLagMs);
  ASSERT_EQ(n->trail.active, 1);
  StartAction(n, BeginMove, 1000, "600", "100");
  Resume();
  std::vector<int32_t> nodeX;  // the node's x after each frame
  bool sawPartialCopy = false;
  // The loop ends when the node itself arrives; the copies are still behind at that point. The
  // size check inside stops a move that makes no progress.
  while (n->x < 600) {
    ASSERT_LT(nodeX.size(), 200u);
    DrawnTurn();
    nodeX.push_back(n->x);
    const int f = static_cast<int>(nodeX.size()) - 1;
    const TrailCopies& c = *n->trail.copies;
    for (int k = 1; k <= 4; ++k) {
      // The copies keep their order along the path: copy 1 may not pass the node, and copy k may
      // not pass copy k - 1.
      EXPECT_LE(c.x[k], k == 1 ? n->x : c.x[k - 1]) << "frame " << f << " copy " << k;
      // Copy k stands where the node stood its lag earlier (one step of slack
      // for the frame that armed the move).
      const int then = f - LagFrames(k);
      if (then >= 1) {
        // 600 pixels in about 60 steps is roughly 10 pixels a step, so a tolerance of 12 allows
        // one step of difference.
        EXPECT_NEAR(c.x[k], nodeX[static_cast<size_t>(then)], 12) << "frame " << f << " copy " << k;
      }
    }
    EXPECT_TRUE(Pending(n, kTrailMove));
    // The last copy trails by about 200 ms of the move, drawn at half opacity.
    if (n->x > 200 && n->x < 500 && c.x[4] + 25 < n->x) {
      // Two pixels inside the left edge of copy 4. The margin of 25 in the condition keeps the 20
      // pixel wide node off this spot.
      const uint32_t p = Pixel(c.x[4] + 2, 110);
      // Half opacity over black puts red near 0x7F. The bounds leave out both the bare background
      // and a copy drawn at full strength, and green and blue must stay 0.
      sawPartialCopy |= (p >> 16) > 0x20 && (p >> 16) < 0xF0 && (p & 0xFFFF) == 0;
    }
  }
  EXPECT_TRUE(sawPartialCopy);
  // Speed times lag: the node covers 600 pixels in 1000 ms. With a 16 ms interval, for example,
  // copy 4 lags 12 frames, or 192 ms, which is about 115 pixels.
  EXPECT_NEAR(n->x - n->trail.copies->x[4], 600 * LagFrames(4) * FrameIntervalMs() / 1000, 20);

  // After the node arrived, every copy arrives within one lag (and a frame).
  const int32_t behindX = n->trail.copies->x[4];
  const uint32_t arrived = NowMs();
  // The node stands at 600 by now, but the slot stays occupied until the last copy has arrived as
  // well.
  while (n->moveSlot == kUpdateMove) {
    ASSERT_LT(NowMs() - arrived, 1000u);
    DrawnTurn();
  }
  // Copy 4 was about 200 ms behind during the move, yet the catching up may take one 50 ms lag
  // plus two frames, not four lags.
  EXPECT_LE(NowMs() - arrived, static_cast<uint32_t>(kLagMs + 2 * FrameIntervalMs()));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(n->trail.copies->x[k], 600) << k;
  EXPECT_FALSE(Pending(n, kTrailMove));
  DrawnTurn();
  // behindX was taken before the catch-up, so this spot did show copy 4 and has to be erased once
  // the copy has moved on.
  EXPECT_EQ(Pixel(behindX + 2, 110), 0u) << "no copy left behind";
  EXPECT_EQ(Pixel(605, 110), 0xFF0000u);
}

// Opacities in the order of drawing, filled by RecordDraw. The test empties it just before the one
// frame it compares.
std::string g_drawn;
// Stands in as the node's pixel routine. It runs once for the node and once per copy, notes the
// sprite opacity in force at that moment, then draws as usual.
int RecordDraw(SceneNode& node) {
  g_drawn += std::to_string(node.sprite->opacity) + " ";
  return DrawNodeSprite(node, nullptr);
}

TEST_F(TrailTest, CopiesAreDrawnUnderOrOverTheNodeAtTheirShareOfItsOpacity) {
  for (int under : {0, 1}) {
    SceneNode* n = MakeImageNode("a", 0, 100, 20, 20, 0xFF0000);
    n->pixelRoutine = RecordDraw;
    Blur("a", 1, 3, 400, kLagMs, under);
    StartAction(n, BeginMove, 1000, "600", "100");
    Resume();
    DrawnTurn();
    DrawnTurn();
    g_drawn.clear();
    DrawnTurn();
    // A copy gets 255 * 400 / 1000 = 102. With under set, the three copies come before the node's
    // own 255, otherwise after it.
    EXPECT_EQ(g_drawn, under ? "102 102 102 255 " : "255 102 102 102 ") << "under " << under;
    // The copies are drawn through the node's own sprite with a changed opacity, so the value must
    // be back at 255 after the frame.
    EXPECT_EQ(n->sprite->opacity, 255);
    DeleteNodesByPath(kFrameOwner, "a");
  }
}

TEST_F(TrailTest, SwitchingOffOrDeletingMidMoveClearsTheCopiesAtTheNextFrame) {
  for (bool remove : {false, true}) {
    SceneNode* n = MakeImageNode("a", 0, 100, 20, 20, 0xFF0000);
    Blur("a", 1, 4, 500, kLagMs);
    StartAction(n, BeginMove, 1000, "600", "100");
    Resume();
    while (n->x < 300) DrawnTurn();
    const int32_t copyX = n->trail.copies->x[4];
    // Makes sure the sampled pixel belongs to the copy alone: the node is 20 pixels wide and
    // starts more than 25 pixels further right.
    ASSERT_LT(copyX + 25, n->x);
    ASSERT_NE(Pixel(copyX + 2, 110), 0u);
    if (remove) {
      DeleteNodesByPath(kFrameOwner, "a");
    } else {
      Blur("a", 0, 0, 0, 0);
      EXPECT_EQ(n->trail.active, 0);
      // The copies are released at once, while their pixels stay on the screen until the next
      // drawn frame clears them.
      EXPECT_EQ(n->trail.copies, nullptr);
    }
    DrawnTurn();
    EXPECT_EQ(Pixel(copyX + 2, 110), 0u) << (remove ? "deleted" : "switched off");
    if (!remove) DeleteNodesByPath(kFrameOwner, "a");
  }
}

// Rotation, zoom and shake: copy 1 takes the value the node had its lag
// earlier, and the action's slot stays until every copy has caught up.
TEST_F(TrailTest, RotateZoomAndShakeCopiesFollowTheirAction) {
  // One loop serves all three actions: start begins the action, and the two readers fetch the same
  // quantity from the node and from copy k.
  struct Case {
    const char* name;
    int kind;
    uint32_t slotCode;
    std::function<void(SceneNode*)> start;
    std::function<int32_t(SceneNode*)> nodeValue;
    std::function<int32_t(const TrailCopies&, int)> copyValue;
  } cases[] = {
      {"rotate", kTrailRotate, kUpdateRotate, [](SceneNode* n) { StartAction(n, BeginRotate, 800, "0", "0", "1000"); },
       [](SceneNode* n) { return n->sprite->geometry->rotZ; },
       [](const TrailCopies& c, int k) { return c.geometries[k].rotZ; }},
      {"zoom", kTrailZoom, kUpdateZoom, [](SceneNode* n) { StartAction(n, BeginZoom, 800, "3000", "3000"); },
       [](SceneNode* n) { return n->sprite->geometry->scaleX; },
       [](const TrailCopies& c, int k) { return c.geometries[k].scaleX; }},
      {"shake", kTrailShake, kUpdateShake, [](SceneNode* n) { Shake(n, 800, 30); },
       [](SceneNode* n) { return n->actions[kShakeAction].shake.lastDx; },
       [](const TrailCopies& c, int k) { return c.shakeDx[k]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneNode* n = MakeImageNode("a", 300, 200, 40, 40, 0x00FF00);
    Blur("a", 1, 2, 500, kLagMs);
    c.start(n);
    auto slot = [&] { return c.kind == kTrailRotate ? n->rotateSlot : c.kind == kTrailZoom ? n->zoomSlot : n->shakeSlot; };
    ASSERT_EQ(slot(), c.slotCode);
    Resume();
    std::vector<int32_t> values;
    int lagging = 0;
    const ActionState& a = n->actions[c.kind == kTrailRotate ? kRotateAction : c.kind == kTrailZoom ? kZoomAction : kShakeAction];
    while (StepIndex(a) < a.stepCount && values.size() < 200) {
      DrawnTurn();
      values.push_back(c.nodeValue(n));
      const int then = static_cast<int>(values.size()) - 1 - LagFrames(1);
      // The first frames are left out, as the action is only just starting there. After that, copy
      // 1 should hold exactly the value recorded one lag earlier.
      if (then >= 2 && c.copyValue(*n->trail.copies, 1) == values[static_cast<size_t>(then)]) ++lagging;
    }
    // More than half of the frames must match, which leaves room for single frames that differ
    // while still ruling out a copy that moves with the node.
    EXPECT_GT(lagging, static_cast<int>(values.size()) / 2) << "copy 1 runs its lag behind";
    // Past the last step the slot stays while the copies catch up.
    int fading = 0;
    while (slot() == c.slotCode && fading < 100) {
      // On the first pass the pending flag may still be clear; from the second pass on, an
      // occupied slot must mean that copies are catching up.
      EXPECT_TRUE(Pending(n, c.kind) || fading == 0);
      DrawnTurn();
      ++fading;
    }
    EXPECT_GT(fading, 1);
    EXPECT_LE(fading, kLagMs / FrameIntervalMs() + 3);
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(c.copyValue(*n->trail.copies, k), c.nodeValue(n)) << k;
    EXPECT_FALSE(Pending(n, c.kind));
    DeleteNodesByPath(kFrameOwner, "a");
  }
}

TEST_F(TrailTest, SkipModeLagsStopAtTheActionsLength) {
  SceneNode* n = MakeImageNode("a", 0, 100, 20, 20, 0xFF0000);
  // The largest trail allowed: copy 128 would lag 128 * 1000 ms, far beyond the 2000 ms move.
  // Unless lags are capped at the move's length, the slot could not become idle within the 100
  // frames below.
  Blur("a", 1, 128, 1000, 1000);
  Engine().skipFlag = 1;
  StartAction(n, BeginMove, 2000, "600", "100");
  Resume();
  DrawnTurn();
  DrawnTurn();
  EXPECT_GT(n->x, 0);
  EXPECT_EQ(n->trail.copies->x[128], 0) << "a lag longer than the move holds the copy at its start";
  int frames = 0;
  while (n->moveSlot == kUpdateMove && frames < 100) {
    DrawnTurn();
    ++frames;
  }
  EXPECT_EQ(n->moveSlot, kIdleSlot) << "the move and its copies ended";
  EXPECT_EQ(n->trail.copies->x[128], 600);
}

TEST_F(TrailTest, RefusedSettingsLeaveTheTrailAsItWas) {
  SceneNode* n = MakeImageNode("a", 0, 100, 20, 20, 0xFF0000);
  // Each row breaks one limit: a count above 128, an opacity of 0 or above 1000, a negative count
  // and a negative lag.
  const int32_t refused[][3] = {{129, 500, 50}, {4, 0, 50}, {4, 1001, 50}, {-1, 500, 50}, {4, 500, -1}};
  for (const auto& r : refused) {
    Blur("a", 1, r[0], r[1], r[2]);
    EXPECT_EQ(n->trail.active, 0) << r[0] << " " << r[1] << " " << r[2];
  }
  Blur("a", 1, 128, 1000, 0);
  EXPECT_EQ(n->trail.active, 1) << "the limits themselves are taken";
  Blur("a", 1, 4, 1, 70, 1);
  // The refused calls pass under as 0 by default, so drawUnder still being 1 below shows that no
  // part of a refused setting was stored.
  for (const auto& r : refused) Blur("a", 1, r[0], r[1], r[2]);
  EXPECT_EQ(n->trail.copyCount, 4);
  EXPECT_EQ(n->trail.opacityPerMille, 1);
  EXPECT_EQ(n->trail.lagMs, 70);
  EXPECT_EQ(n->trail.drawUnder, 1);
  // A node without a sprite is passed over.
  {
    SceneLockGuard lock;
    ASSERT_NE(CreateNodeByPath(kFrameOwner, "bare"), nullptr);
  }
  Blur("bare", 1, 4, 500, 50);
  EXPECT_EQ(FindNodeByPath(FindFirstTopNode(kFrameOwner), "bare")->trail.active, 0);
}

TEST_F(TrailTest, SetVertexSetsTheTrailUpAgainAroundTheNewOrigin) {
  SceneNode* n = MakeImageNode("a", 100, 100, 40, 40, 0xFF0000);
  Blur("a", 1, 3, 500, kLagMs);
  SetNodesVertex("a", kFrameOwner, "20", "20");
  ASSERT_NE(n->trail.copies, nullptr);
  // Starts at 0 because entry 0 of the copy geometries has to take over the new origin too.
  for (int k = 0; k <= 3; ++k) {
    EXPECT_EQ(n->trail.copies->geometries[k].originX, n->sprite->geometry->originX) << k;
    EXPECT_EQ(n->trail.copies->geometries[k].originY, n->sprite->geometry->originY) << k;
  }
  // Without this check the comparisons above would also pass if the origin had stayed 0
  // everywhere.
  EXPECT_NE(n->sprite->geometry->originX, 0.0);
  EXPECT_EQ(n->trail.copyCount, 3);
}

}  // namespace
}  // namespace orv::test
